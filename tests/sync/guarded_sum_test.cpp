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
    int sum = 0;
    for (int i = 25 * thread; i < 25 * thread + 25; ++i) {
        sum += i;
    }
    return sum;
}

TEST(GuardedSums, PartialSumsPairEachThreadWithItsBlockAndTotal4950)
{
    // The thread lines come in any order; sorted, they are these.
    const std::vector<std::string> thread_lines = {
        " thread=0, tsum=300.",
        " thread=1, tsum=925.",
        " thread=2, tsum=1550.",
        " thread=3, tsum=2175.",
    };
    for (const char* program : {"guarded_sum_2", "indivisible_sum"}) {
        for (const auto& setting : harness::team_settings()) {
            for (int run = 0; run < 10; ++run) {
                const auto result = harness::run_program(program, setting.options);
                auto lines = harness::lines(result.out);
                ASSERT_EQ(lines.size(), 5u) << program << ", " << setting.name << ": " << result.out;
                EXPECT_EQ(lines.back(), " sum=4950.") << program << ", " << setting.name;
                lines.pop_back();
                std::sort(lines.begin(), lines.end());
                EXPECT_EQ(lines, thread_lines) << program << ", " << setting.name;
                EXPECT_EQ(result.out.back(), '\n') << program;
                EXPECT_EQ(result.status, 0) << program;
            }
        }
    }
}

TEST(GuardedSums, UnguardedReadShowsATotalBetweenTheThreadsShareAnd4950)
{
    for (const auto& setting : harness::team_settings()) {
        for (int run = 0; run < 20; ++run) {
            const auto result = harness::run_program("guarded_sum_1", setting.options);
            const auto lines = harness::lines(result.out);
            ASSERT_EQ(lines.size(), 5u) << setting.name << ": " << result.out;
            EXPECT_EQ(lines.back(), " sum=4950.") << setting.name;
            EXPECT_EQ(result.out.back(), '\n') << setting.name;

            std::vector<bool> seen(4, false);
            bool complete_total_seen = false;
            for (int n = 0; n < 4; ++n) {
                int thread = -1, sum = -1;
                char again[64];
                ASSERT_EQ(std::sscanf(lines[n].c_str(), " thread=%d, sum=%d.", &thread, &sum), 2) << lines[n];
                std::snprintf(again, sizeof again, " thread=%d, sum=%d.", thread, sum);
                EXPECT_EQ(lines[n], again);
                ASSERT_TRUE(thread >= 0 && thread < 4) << lines[n];
                EXPECT_FALSE(seen[thread]) << "thread " << thread << " twice: " << result.out;
                seen[thread] = true;
                EXPECT_GE(sum, block_sum(thread)) << lines[n];
                EXPECT_LE(sum, 4950) << lines[n];
                complete_total_seen = complete_total_seen || sum == 4950;
            }
            // The thread that made the last addition reads the whole total.
            EXPECT_TRUE(complete_total_seen) << result.out;
            EXPECT_EQ(result.status, 0);
        }
    }
}

}  // namespace
