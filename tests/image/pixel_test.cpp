// The two pixel operations.
#include <gtest/gtest.h>

#include <cstring>

#include "bmp_grayscale/grey_pixel.h"
#include "bmp_keep_green/keep_green_pixel.h"

namespace {

TEST(GreyPixel, WeightsAreTheSinglePrecisionNumbersGiven)
{
    EXPECT_EQ(red_weight, 0x1.3215FCp-2);
    EXPECT_EQ(green_weight, 0x1.2C5846p-1);
    EXPECT_EQ(blue_weight, 0x1.D4E6E2p-4);
}

TEST(GreyPixel, MapsTheKnownColours)
{
    const struct {
        unsigned char blue, green, red, grey;
    } table[] = {
        {0, 0, 0, 0},     {255, 255, 255, 255}, {0, 0, 255, 76},  {0, 255, 0, 149}, {255, 0, 0, 29},
        {128, 128, 128, 128}, {10, 20, 30, 21}, {16, 0, 121, 38}, {32, 0, 242, 76},
    };
    for (const auto& c : table) {
        unsigned char pixel[3] = {c.blue, c.green, c.red};
        to_grey(pixel);
        EXPECT_EQ(pixel[0], c.grey) << int(c.blue) << " " << int(c.green) << " " << int(c.red);
        EXPECT_EQ(pixel[1], c.grey);
        EXPECT_EQ(pixel[2], c.grey);
    }
}

// The rounding to single precision lifts exactly 95 colours, whose double sum
// lies just below a whole number, by one; every grey stays grey.
TEST(GreyPixel, RoundsExactly95ColoursUpAndKeepsGreysOverAllColours)
{
    int lifted = 0, other = 0;
    for (int blue = 0; blue < 256; ++blue) {
        for (int green = 0; green < 256; ++green) {
            for (int red = 0; red < 256; ++red) {
                const double sum = (green * green_weight + blue * blue_weight) + red * red_weight;
                const int truncated = static_cast<int>(sum);
                const int grey = grey_value(static_cast<unsigned char>(blue), static_cast<unsigned char>(green),
                                            static_cast<unsigned char>(red));
                lifted += grey == truncated + 1;
                other += grey != truncated && grey != truncated + 1;
            }
        }
    }
    EXPECT_EQ(lifted, 95);
    EXPECT_EQ(other, 0);
    for (int level = 0; level < 256; ++level) {
        const auto v = static_cast<unsigned char>(level);
        EXPECT_EQ(grey_value(v, v, v), v);
    }
}

TEST(KeepGreenPixel, ClearsBlueAndRedAndLeavesGreen)
{
    unsigned char pixels[] = {10, 20, 30, 255, 0, 0, 0, 0, 255, 1, 2, 3};
    for (int n = 0; n < 4; ++n) {
        keep_green(pixels + 3 * n);
    }
    const unsigned char expected[] = {0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0};
    EXPECT_EQ(std::memcmp(pixels, expected, sizeof pixels), 0);
}

}  // namespace
