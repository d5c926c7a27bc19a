/*
 * Runs the summing programs repeatedly under the harness settings and checks what their four
 * threads print on the way to the total 4950. When a thread prints its own partial sum, the lines
 * are fixed apart from their order, so they are sorted and compared. When it prints the shared sum
 * without protection, the value depends on timing, and only its bounds and the thread numbers can
 * be checked.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "program_run.h"
#include "team_settings.h"

namespace {

// The sum of the block of 25 iterations that thread t gets with four threads.
int block_sum(int thread)
{
    // Thread 2 adds 50 to 74, which gives 1550.
    int sum = 0;
    for (int i = 25 * thread; i < 25 * thread + 25; ++i) {
        sum += i;
    }
    return sum;
}

class PartialSums : public harness::program_case_test {};

TEST_P(PartialSums, PairEachThreadWithItsBlockAndTotal4950)
{
    run_repeatedly(10, [](const auto& result) {
        auto lines = runner::lines(result.out);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines.back(), " sum=4950.");
        lines.pop_back();
        // The thread lines come in any order; sorted, they are these.
        std::sort(lines.begin(), lines.end());
        // The four partial sums, 300 + 925 + 1550 + 2175, make up the 4950 of the last line.
        EXPECT_THAT(lines, testing::ElementsAre(" thread=0, tsum=300.", " thread=1, tsum=925.", " thread=2, tsum=1550.",
                                                " thread=3, tsum=2175."));
        EXPECT_EQ(result.out.back(), '\n');
    });
}

INSTANTIATE_TEST_SUITE_P(EveryTeamSize, PartialSums, harness::under_settings({{"guarded_sum_2"}, {"indivisible_sum"}}),
                         harness::case_name);

class UnguardedRead : public harness::program_case_test {};

TEST_P(UnguardedRead, ShowsATotalBetweenTheThreadsShareAnd4950)
{
    run_repeatedly(20, [](const auto& result) {
        const auto lines = runner::lines(result.out);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines.back(), " sum=4950.");
        EXPECT_EQ(result.out.back(), '\n');

        std::vector<bool> seen(4, false);
        bool complete_total_seen = false;
        for (int n = 0; n < 4; ++n) {
            int thread = -1, sum = -1;
            char again[64];
            ASSERT_EQ(std::sscanf(lines[n].c_str(), " thread=%d, sum=%d.", &thread, &sum), 2) << lines[n];
            // sscanf is lenient about spaces and trailing text; printing the numbers again and
            // comparing demands the exact line.
            std::snprintf(again, sizeof again, " thread=%d, sum=%d.", thread, sum);
            EXPECT_EQ(lines[n], again);
            // Fatal, because the number is used as an index into seen.
            ASSERT_TRUE(thread >= 0 && thread < 4) << lines[n];
            EXPECT_FALSE(seen[thread]) << "thread " << thread << " twice";
            seen[thread] = true;
            // A thread prints after adding its own block, so the total it reads holds at least
            // that share.
            EXPECT_GE(sum, block_sum(thread)) << lines[n];
            EXPECT_LE(sum, 4950) << lines[n];
            complete_total_seen = complete_total_seen || sum == 4950;
        }
        // The thread that made the last addition reads the whole total.
        EXPECT_TRUE(complete_total_seen);
    });
}

INSTANTIATE_TEST_SUITE_P(EveryTeamSize, UnguardedRead, harness::under_settings({{"guarded_sum_1"}}),
                         harness::case_name);

}  // namespace
