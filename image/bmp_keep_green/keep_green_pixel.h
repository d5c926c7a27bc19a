// The pixel operation of bmp_keep_green: only the green component stays.
#pragma once

// `pixel` points to the three bytes blue, green, red. Green is neither read
// nor written.
inline void keep_green(unsigned char* pixel)
{
    pixel[0] = 0;
    pixel[2] = 0;
}
