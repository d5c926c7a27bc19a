// The programs' loop over the rows as a work-sharing loop alone, for a team
// that is already running: what the loop costs without the team's start and
// join. Built as the filters' units are (image_filter_build), once per pixel
// operation, its apply_filter renamed by bench/image/CMakeLists.txt.
#include <cstddef>

#include "bmp_grayscale/grey_pixel.h"
#include "bmp_keep_green/keep_green_pixel.h"
#include "bmpview/bmpview.h"

void apply_filter(int width, int height)
{
    unsigned char* const bits = image_bits;
#pragma omp for schedule(static)
    for (int y = 0; y < height; ++y) {
        unsigned char* const row = bits + static_cast<std::size_t>(y) * 3 * width;
        for (int x = 0; x < width; ++x) {
            PIXEL_OPERATION(row + 3 * static_cast<std::size_t>(x));
        }
    }
}
