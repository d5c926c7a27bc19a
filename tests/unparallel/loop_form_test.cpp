#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "runs.h"
#include "team_settings.h"

namespace {

using harness::default_team_settings;

class SilentLoopForms : public harness::program_case_test {};

TEST_P(SilentLoopForms, EndWithStatusZeroUnderEveryTeamSize)
{
    // loop_early_leave ends the program from inside the loop, while other
    // threads run: several runs, so that a bad end would show.
    run_repeatedly(10, [](const auto& result) {
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.signal, 0);
    });
}

INSTANTIATE_TEST_SUITE_P(
    EveryTeamSize, SilentLoopForms,
    harness::under_settings({{"outer_loop_split"}, {"inner_loop_split"}, {"loop_full_run"}, {"loop_early_leave"}},
                            default_team_settings()),
    harness::case_name);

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

harness::team_setting one_thread_on_one_processor()
{
    harness::team_setting setting = harness::threads(1);
    setting.name += " on one processor";
    setting.options.cpus = std::vector<int>{harness::one_cpu()};
    return setting;
}

class BoundEditAlone : public harness::program_case_test {};

TEST_P(BoundEditAlone, RunsTheBoundReadOnEntry)
{
    run_repeatedly(1, [](const auto& result) { EXPECT_EQ(result.out, serial_part + counted_lines(0, 10)); });
}

INSTANTIATE_TEST_SUITE_P(TeamOfOne, BoundEditAlone,
                         harness::under_settings({{"loop_bound_edit"}},
                                                 {harness::threads(1), one_thread_on_one_processor()}),
                         harness::case_name);

class BoundEditTeams : public harness::program_case_test {};

TEST_P(BoundEditTeams, PrintTheSerialPartAndBlocksOfTenOrFifteen)
{
    const std::regex line("i=([0-9]+)\\.");
    run_repeatedly(10, [&](const auto& result) {
        ASSERT_EQ(result.out.substr(0, serial_part.size()), serial_part);
        // Each thread takes its block out of 10 or out of 15 iterations;
        // the blocks of one split never overlap, so no value comes more
        // than twice, and none lies beyond 14.
        std::map<int, int> seen;
        for (const auto& printed : runner::lines(result.out.substr(serial_part.size()))) {
            std::smatch parts;
            ASSERT_TRUE(std::regex_match(printed, parts, line)) << printed;
            const int i = std::stoi(parts[1]);
            EXPECT_LT(i, 15);
            EXPECT_LE(++seen[i], 2) << "i=" << i;
        }
        EXPECT_EQ(result.out.back(), '\n');
    });
}

INSTANTIATE_TEST_SUITE_P(EveryTeamSize, BoundEditTeams,
                         harness::under_settings({{"loop_bound_edit"}}, default_team_settings()), harness::case_name);

}  // namespace
