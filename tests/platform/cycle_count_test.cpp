/*
 * Checks the distance between two cycle readings, its printed low half and the printed line on
 * fixed numbers; only the last test reads the real counter.
 */
#include "platform/cycle_count.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct readings {
    std::uint64_t first, second, count;
    unsigned long printed;
};

TEST(CycleCount, IsTheAbsoluteDifferenceWithItsLow32BitsPrinted)
{
    constexpr std::uint64_t two32 = std::uint64_t{1} << 32;
    const readings table[] = {
        {1000, 1000, 0, 0},                // equal
        {1000, 1250, 250, 250},            // forward
        {1250, 1000, 250, 250},            // reversed
        {7, 7 + two32 + 5, two32 + 5, 5},  // 2^32 + 5 shows as 5
        {7 + two32 + 5, 7, two32 + 5, 5},
        // Compared as signed values: a reading past 2^63 counts as negative.
        {0x7FFFFFFFFFFFFFF0u, 0x8000000000000010u, 0xFFFFFFFFFFFFFFE0u, 0xFFFFFFE0u},
    };
    // In the last row an unsigned comparison would give 32; the signed one gives 2^64 - 32.
    for (const auto& r : table) {
        EXPECT_EQ(platform::cycle_count(r.first, r.second), r.count) << r.first << " " << r.second;
        EXPECT_EQ(platform::printed_cycles(platform::cycle_count(r.first, r.second)), r.printed);
    }
}

TEST(CycleCount, PrintsTheLabelThenOneCountLine)
{
    testing::internal::CaptureStdout();
    // The distance is 2^32 + 5, so 5 is printed. Label and format each bring a space, hence the
    // two in a row.
    platform::print_cycle_count(" SIMD mode, ", " Simd mode counter= %lu\n", 10, (std::uint64_t{1} << 32) + 15);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " SIMD mode,  Simd mode counter= 5\n");
}

TEST(CycleCount, TheCounterMovesForward)
{
    const std::uint64_t first = platform::read_cycle_counter();
    // Volatile keeps the compiler from dropping the loop, so work really lies between the two
    // readings.
    volatile int spin = 0;
    for (int n = 0; n < 100000; ++n) {
        spin = spin + 1;
    }
    EXPECT_NE(platform::read_cycle_counter(), first);
}

}  // namespace
