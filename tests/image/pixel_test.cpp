// The two pixel operations, and the filters' loops as their units are built.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "bmp_grayscale/grey_pixel.h"
#include "bmp_keep_green/keep_green_pixel.h"
#include "bmpview/bmpview.h"
#include "case_name.h"

// The filters' apply_filter, one per build (tests/image/filter_builds.cmake).
void grey_filter_built(int width, int height);
void grey_filter_baseline(int width, int height);
// May contain AVX2 instructions, so FilterBuild checks the processor before anything calls it.
void grey_filter_avx2(int width, int height);
void keep_green_filter_built(int width, int height);
void keep_green_filter_baseline(int width, int height);
void keep_green_filter_avx2(int width, int height);

namespace {

using harness::PrintTo;

TEST(GreyPixel, WeightsAreTheSinglePrecisionNumbersGiven)
{
    // Hexadecimal literals state the values exactly, with no decimal rounding. They are about
    // 0.2989, 0.5866 and 0.1145 and add up to a hair over 1.
    EXPECT_EQ(red_weight, 0x1.3215FCp-2);
    EXPECT_EQ(green_weight, 0x1.2C5846p-1);
    EXPECT_EQ(blue_weight, 0x1.D4E6E2p-4);
}

TEST(GreyPixel, MapsTheKnownColours)
{
    const struct {
        // The order blue, green, red is the byte order of a 24-bit bitmap pixel.
        unsigned char blue, green, red, grey;
    } table[] = {
        {0, 0, 0, 0},         {255, 255, 255, 255}, {0, 0, 255, 76},  {0, 255, 0, 149}, {255, 0, 0, 29},
        {128, 128, 128, 128}, {10, 20, 30, 21},     {16, 0, 121, 38}, {32, 0, 242, 76},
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
                // The reference value, held in double precision and then truncated, against which
                // grey_value is compared.
                const double sum = (green * green_weight + blue * blue_weight) + red * red_weight;
                const int truncated = static_cast<int>(sum);
                const int grey = grey_value(static_cast<unsigned char>(blue), static_cast<unsigned char>(green),
                                            static_cast<unsigned char>(red));
                lifted += grey == truncated + 1;
                // Catches any result that is neither the truncated sum nor one above it, so the 95
                // cannot hide larger errors.
                other += grey != truncated && grey != truncated + 1;
            }
        }
    }
    EXPECT_EQ(lifted, 95);
    EXPECT_EQ(other, 0);
    // The weights add up to slightly more than 1, so level 255 comes to about 255.0002 and still
    // truncates to 255.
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
    // Comparing all 12 bytes also shows that each call stays within its own three.
    EXPECT_EQ(std::memcmp(pixels, expected, sizeof pixels), 0);
}

struct filter_build {
    const char* name;
    void (*grey)(int, int);
    void (*keep_green)(int, int);
    // Set for the build that SetUp must skip on a processor without AVX2.
    bool needs_avx2;
};

const filter_build filter_builds[] = {
    {"built", grey_filter_built, keep_green_filter_built, false},
    {"baseline", grey_filter_baseline, keep_green_filter_baseline, false},
    {"avx2", grey_filter_avx2, keep_green_filter_avx2, true},
};

// Every colour once: a 4096 x 4096 picture whose pixel n holds the three low
// bytes of n as blue, green and red, walked by the filter as the program
// walks a loaded picture.
class FilterBuild : public testing::TestWithParam<filter_build> {
protected:
    // 4096 x 4096 is 2^24, one pixel per colour. A row takes 12288 bytes, a multiple of 4, so the
    // rows need no padding.
    static constexpr int side = 4096;
    static constexpr std::size_t colours = std::size_t{1} << 24;

    void SetUp() override
    {
        // Comes before the 48 MiB picture is filled. A skip in SetUp also keeps the test body, and
        // with it the AVX2 code, from running.
        if (GetParam().needs_avx2 && !__builtin_cpu_supports("avx2")) {
            GTEST_SKIP() << "this processor has no AVX2";
        }
        picture.resize(3 * colours);
        for (std::size_t n = 0; n < colours; ++n) {
            // The casts keep the low byte: pixel 0x030201 gets blue 1, green 2 and red 3.
            picture[3 * n] = static_cast<unsigned char>(n);
            picture[3 * n + 1] = static_cast<unsigned char>(n >> 8);
            picture[3 * n + 2] = static_cast<unsigned char>(n >> 16);
        }
        // The filters are given only a width and a height and find the pixels through this global.
        // The vector must not be resized while it is set.
        image_bits = picture.data();
    }

    void TearDown() override { image_bits = nullptr; }

    std::vector<unsigned char> picture;
};

TEST_P(FilterBuild, GreysEveryColourAsThePixelOperationAndLifts95)
{
    GetParam().grey(side, side);
    // Wrong pixels are counted and tested once at the end, which spares 16 million separate
    // expectations.
    std::size_t wrong = 0;
    int lifted = 0;
    for (std::size_t n = 0; n < colours; ++n) {
        // The colour is worked out again from n, because the filter has already overwritten it in
        // the picture.
        const auto blue = static_cast<unsigned char>(n);
        const auto green = static_cast<unsigned char>(n >> 8);
        const auto red = static_cast<unsigned char>(n >> 16);
        const unsigned char grey = grey_value(blue, green, red);
        const unsigned char* pixel = &picture[3 * n];
        wrong += pixel[0] != grey || pixel[1] != grey || pixel[2] != grey;
        const double sum = (green * green_weight + blue * blue_weight) + red * red_weight;
        // Looking at one byte is enough, since the count of wrong pixels covers all three.
        lifted += pixel[0] == static_cast<int>(sum) + 1;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(lifted, 95);
}

TEST_P(FilterBuild, KeepsGreenOfEveryColourAndClearsTheRest)
{
    GetParam().keep_green(side, side);
    std::size_t wrong = 0;
    for (std::size_t n = 0; n < colours; ++n) {
        const unsigned char* pixel = &picture[3 * n];
        wrong += pixel[0] != 0 || pixel[1] != static_cast<unsigned char>(n >> 8) || pixel[2] != 0;
    }
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Builds, FilterBuild, testing::ValuesIn(filter_builds), harness::row_name);

}  // namespace
