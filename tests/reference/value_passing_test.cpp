/*
 * Checks how OpenMP programs pass values between threads and in and out of parallel regions, and
 * which order of lines their barriers guarantee. Threads print in varying order, so the tests
 * avoid comparing whole outputs: they count lines, collect thread numbers and compare positions
 * only where the program's synchronisation fixes them. Each test repeats its run so that different
 * interleavings get a chance to appear.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

#include "program_run.h"
#include "team_settings.h"

namespace {

class SingleNoBarrier : public harness::program_case_test {};

TEST_P(SingleNoBarrier, SingleLineComesBeforeItsOwnThreadsGreeting)
{
    // The position of the single's line changes from run to run.
    run_repeatedly(20, [](const auto& result) {
        const auto lines = runner::lines(result.out);
        // Five greetings and the single's one line.
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(result.out.back(), '\n');
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "singleで実行!"), 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Hello OpenMP!"), 5);
        // The thread that runs the single greets afterwards, so the single's line can't be last.
        // The other threads don't wait for it, and their greetings may fall on either side.
        EXPECT_EQ(lines.back(), "Hello OpenMP!");
    });
}

INSTANTIATE_TEST_SUITE_P(EveryTeamSize, SingleNoBarrier, harness::under_settings({{"single_no_barrier"}}),
                         harness::case_name);

class SingleBroadcast : public harness::program_case_test {};

TEST_P(SingleBroadcast, CopyinAndCopyprivateHandTheValuesToEveryThread)
{
    // Values are two characters wide, so 1 is matched as " 1" and 11 as "11".
    const std::regex line_form("(parallel1|single|parallel2): i=(..), j=(..), thread#=(\\d+)/(\\d+)");
    run_repeatedly(10, [&](const auto& result) {
        const auto lines = runner::lines(result.out);
        // Five lines from each of the two regions, one from the single and the closing line from
        // main.
        ASSERT_EQ(lines.size(), 12u);
        EXPECT_EQ(result.out.back(), '\n');
        // main's copies got the values of the single, whoever ran it.
        EXPECT_EQ(lines.back(), "最後の, i=11, j=12");

        // Multisets keep duplicates, so a thread that printed twice makes the comparison with the
        // team fail, where a set would hide it.
        std::multiset<int> first_threads, second_threads;
        // The start values lie outside the indexes 0 to 10 that the loop visits: -1 means not seen
        // yet, and 12 lets the first parallel2 line win the min.
        int single_at = -1, single_thread = -1, last_first = -1, first_second = 12;
        for (int n = 0; n < 11; ++n) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(lines[n], match, line_form)) << lines[n];
            const std::string step = match[1];
            const int thread = std::stoi(match[4]);
            EXPECT_EQ(match[5], "5") << lines[n];
            if (step == "parallel1") {
                // Set by copyin: every other thread's copies start at 0.
                EXPECT_EQ(match[2], " 1") << lines[n];
                EXPECT_EQ(match[3], " 2") << lines[n];
                first_threads.insert(thread);
                last_first = n;
                continue;
            }
            // Both the single and the second region must show the new values: the single sets them
            // and copyprivate gives them to the rest of the team.
            EXPECT_EQ(match[2], "11") << lines[n];
            EXPECT_EQ(match[3], "12") << lines[n];
            if (step == "single") {
                EXPECT_EQ(single_at, -1) << "a second single line";
                single_at = n;
                single_thread = thread;
            } else {
                second_threads.insert(thread);
                first_second = std::min(first_second, n);
            }
        }
        const std::multiset<int> team = {0, 1, 2, 3, 4};
        EXPECT_EQ(first_threads, team);
        EXPECT_EQ(second_threads, team);
        // Without this stop, a missing single would leave -1, which passes the comparison with
        // first_second below.
        ASSERT_NE(single_at, -1);
        // The barrier at the end of the single holds every second line back
        // until all first lines and the single's are out.
        EXPECT_LT(last_first, first_second);
        EXPECT_LT(single_at, first_second);
        // The single's thread printed its own first line before running it.
        const auto own = std::find(lines.begin(), lines.end(),
                                   "parallel1: i= 1, j= 2, thread#=" + std::to_string(single_thread) + "/5");
        ASSERT_NE(own, lines.end());
        EXPECT_LT(own - lines.begin(), single_at);
    });
}

INSTANTIATE_TEST_SUITE_P(EveryTeamSize, SingleBroadcast, harness::under_settings({{"single_broadcast"}}),
                         harness::case_name);

class PrivateCopyInOut : public harness::program_case_test {};

TEST_P(PrivateCopyInOut, EachThreadStartsFromZeroAndTheLastIterationComesBack)
{
    // The numbers are padded to three characters, and the padding is part of the match.
    const std::string zero = "forループ中の j=  0";
    const std::string ten = "forループ中の j= 10";
    const auto& setting = GetParam().setting;
    run_repeatedly(5, [&](const auto& result) {
        const auto lines = runner::lines(result.out);
        // Ten iterations and the line printed after the region.
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(result.out.back(), '\n');
        EXPECT_EQ(lines.back(), "並列リージョンを出た後，j= 10");
        // Whichever thread prints first prints its first iteration.
        EXPECT_EQ(lines.front(), zero);
        // The closing line is left out of the count. Zeros and tens must add up to 10, so an
        // iteration that printed any other value fails here.
        const auto zeros = std::count(lines.begin(), lines.end() - 1, zero);
        EXPECT_EQ(zeros + std::count(lines.begin(), lines.end() - 1, ten), 10);
        // One 0 line per thread that got iterations: min(team, 10).
        if (setting.team_size) {
            // A team of 4 gives 4 zeros and 6 tens. A team of 16 gives 10 zeros, since only ten
            // threads can get an iteration.
            EXPECT_EQ(zeros, std::min(*setting.team_size, 10));
        } else {
            EXPECT_GE(zeros, 1);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(EveryTeamSize, PrivateCopyInOut, harness::under_settings({{"private_copy_inout"}}),
                         harness::case_name);

}  // namespace
