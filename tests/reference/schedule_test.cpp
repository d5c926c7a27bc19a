/*
 * Checks which thread runs each of ten loop iterations under OpenMP's static and dynamic
 * schedules, with chunk sizes 1 and 3. Static assignment is fixed, so plan builds the complete
 * expected text. Dynamic assignment changes between runs, so that test checks the layout, the
 * range of thread numbers and that a chunk stays with one thread.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "program_run.h"
#include "team_settings.h"

namespace {

// Each plan is 12 lines: an empty one, the header, then one owner per iteration in iteration
// order.
std::string plan(const std::string& header, const int (&owners)[10])
{
    std::string text = "\n" + header + "\n";
    for (int owner : owners) {
        text += " thread_num=" + std::to_string(owner) + "\n";
    }
    return text;
}

class StaticChunkPlan : public harness::program_case_test {};

TEST_P(StaticChunkPlan, DealsChunksToTheFourThreadsInTurn)
{
    // Chunk c goes to thread c mod 4; with chunk size 3 the chunks are 0-2,
    // 3-5, 6-8 and 9.
    const std::string expected = plan("schedule(static, 1)", {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}) +
                                 plan("schedule(static, 3)", {0, 0, 0, 1, 1, 1, 2, 2, 2, 3});
    // The clause gives four threads also on one processor.
    run_repeatedly(3, [&](const auto& result) { EXPECT_EQ(result.out, expected); });
}

INSTANTIATE_TEST_SUITE_P(EveryTeamSize, StaticChunkPlan, harness::under_settings({{"static_chunk_plan"}}),
                         harness::case_name);

class DynamicChunkPlan : public harness::program_case_test {};

TEST_P(DynamicChunkPlan, KeepsTheChunksWhicheverThreadTakesThem)
{
    const std::regex owner_line(" thread_num=([0-3])");
    run_repeatedly(10, [&](const auto& result) {
        const auto lines = runner::lines(result.out);
        // Two plans of 12 lines. Iteration k stands at index 2 + k in the first and 14 + k in the
        // second.
        ASSERT_EQ(lines.size(), 24u);
        EXPECT_EQ(result.out.back(), '\n');
        EXPECT_EQ(lines[0], "");
        EXPECT_EQ(lines[1], "schedule(dynamic, 1)");
        EXPECT_EQ(lines[12], "");
        EXPECT_EQ(lines[13], "schedule(dynamic, 3)");
        for (int n : {2, 14}) {
            for (int k = n; k < n + 10; ++k) {
                EXPECT_TRUE(std::regex_match(lines[k], owner_line)) << "line " << k + 1;
            }
        }
        // Iterations 0-2, 3-5 and 6-8 form one chunk each, run by one thread.
        for (int first : {14, 17, 20}) {
            // With first = 17, indexes 17, 18 and 19 are iterations 3, 4 and 5, which must name
            // the same thread. Iteration 9, at index 23, is a chunk by itself and has nothing to
            // match.
            EXPECT_EQ(lines[first + 1], lines[first]) << "line " << first + 2;
            EXPECT_EQ(lines[first + 2], lines[first]) << "line " << first + 3;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(EveryTeamSize, DynamicChunkPlan, harness::under_settings({{"dynamic_chunk_plan"}}),
                         harness::case_name);

}  // namespace
