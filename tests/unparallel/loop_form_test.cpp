#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "program_run.h"
#include "team_settings.h"

namespace {

using harness::default_team_settings;
using harness::with_threads;

TEST(LoopForms, SilentProgramsEndWithStatusZeroUnderEveryTeamSize)
{
    for (const auto& setting : default_team_settings()) {
        for (const char* program :
             {"outer_loop_split", "inner_loop_split", "loop_full_run", "loop_early_leave"}) {
            // loop_early_leave ends the program from inside the loop, while
            // other threads run: several runs, so that a bad end would show.
            for (int run = 0; run < 10; ++run) {
                const auto result = harness::run_program(program, setting.options);
                EXPECT_EQ(result.out, "") << program << ", " << setting.name;
                EXPECT_EQ(result.err, "") << program << ", " << setting.name;
                EXPECT_EQ(result.signal, 0) << program << ", " << setting.name;
                EXPECT_EQ(result.status, 0) << program << ", " << setting.name;
            }
        }
    }
}

std::string counted_lines(int from, int to)
{
    std::string text;
    for (int i = from; i < to; ++i) {
        text += "i=" + std::to_string(i) + ".\n";
    }
    return text;
}

// The serial loop reads the raised bound and runs fifteen times.
const std::string serial_part = "\n逐次開始.\n" + counted_lines(0, 15) + "\n並列開始.\n";

TEST(BoundEdit, TeamOfOneRunsTheBoundReadOnEntry)
{
    harness::run_options one_thread_one_processor = with_threads("1");
    one_thread_one_processor.cpus = std::vector<int>{harness::one_cpu()};
    for (const auto& options : {with_threads("1"), one_thread_one_processor}) {
        const auto result = harness::run_program("loop_bound_edit", options);
        EXPECT_EQ(result.out, serial_part + counted_lines(0, 10));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST(BoundEdit, LargerTeamsPrintTheSerialPartAndBlocksOfTenOrFifteen)
{
    const std::regex line("i=([0-9]+)\\.");
    for (const auto& setting : default_team_settings()) {
        for (int run = 0; run < 10; ++run) {
            const auto result = harness::run_program("loop_bound_edit", setting.options);
            ASSERT_EQ(result.status, 0) << setting.name;
            EXPECT_EQ(result.err, "") << setting.name;
            ASSERT_EQ(result.out.substr(0, serial_part.size()), serial_part) << setting.name;
            // Each thread takes its block out of 10 or out of 15 iterations;
            // the blocks of one split never overlap, so no value comes more
            // than twice, and none lies beyond 14.
            std::map<int, int> seen;
            for (const auto& printed : harness::lines(result.out.substr(serial_part.size()))) {
                std::smatch parts;
                ASSERT_TRUE(std::regex_match(printed, parts, line)) << printed << ", " << setting.name;
                const int i = std::stoi(parts[1]);
                EXPECT_LT(i, 15) << setting.name;
                EXPECT_LE(++seen[i], 2) << "i=" << i << ", " << setting.name;
            }
            EXPECT_EQ(result.out.back(), '\n') << setting.name;
        }
    }
}

}  // namespace
