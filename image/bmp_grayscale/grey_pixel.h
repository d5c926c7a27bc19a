// The pixel operation of bmp_grayscale: all three components become the
// pixel's weighted brightness.
//
// Whoever includes this must compile it without fused multiply-add
// contraction (the image_pixels target says -ffp-contract=off), so that the
// grey value is the same whatever the compiler and its -march.
#pragma once

// The single-precision numbers nearest to the three weights, used as doubles.
constexpr double red_weight = 0.298912f;
constexpr double green_weight = 0.586611f;
constexpr double blue_weight = 0.114478f;

// The sum is taken in double precision in this order, rounded to single
// precision, then truncated: where the sum falls just below a whole number,
// the rounding lifts it to that number.
inline unsigned char grey_value(unsigned char blue, unsigned char green, unsigned char red)
{
    const double sum = (green * green_weight + blue * blue_weight) + red * red_weight;
    return static_cast<unsigned char>(static_cast<float>(sum));
}

// `pixel` points to the three bytes blue, green, red.
inline void to_grey(unsigned char* pixel)
{
    const unsigned char grey = grey_value(pixel[0], pixel[1], pixel[2]);
    pixel[0] = grey;
    pixel[1] = grey;
    pixel[2] = grey;
}
