/*
 * Checks the printed lines of split_three_blocks, whose three sections are shared out among an
 * OpenMP team. A parameterised test parses each line and holds it to what must be true whichever
 * thread takes a section, while a second test fixes the team at one thread, where the whole text
 * can be compared.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "runs.h"
#include "team_settings.h"

namespace {

class SplitThreeBlocks : public harness::program_case_test {};

TEST_P(SplitThreeBlocks, RunsEachSectionOnceOnAThreadOfTheTeam)
{
    // The class [0-2] also keeps the captured number a valid index into seen.
    const std::regex line_form("section([0-2]): スレッド番号=(\\d+), スレッド数=(\\d+)");
    const auto& setting = GetParam().setting;
    // Which thread takes which section changes from run to run.
    run_repeatedly(5, [&](const auto& result) {
        const auto lines = runner::lines(result.out);
        // Three lines with no section repeated mean that each of the three ran exactly once.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(result.out.back(), '\n');
        bool seen[3] = {false, false, false};
        int team_size = -1;
        for (const auto& line : lines) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, line_form)) << line;
            const int section = std::stoi(match[1]);
            const int thread = std::stoi(match[2]);
            const int size = std::stoi(match[3]);
            EXPECT_FALSE(seen[section]) << "section" << section << " twice";
            seen[section] = true;
            if (team_size == -1) {
                team_size = size;
            }
            EXPECT_EQ(size, team_size) << "every section sees the same team";
            // One thread may run two or three sections.
            EXPECT_GE(thread, 0);
            EXPECT_LT(thread, size);
        }
        EXPECT_GE(team_size, 1);
        // Only a setting that names a team size says which size to expect; otherwise the lines
        // need just agree.
        if (setting.team_size) {
            EXPECT_EQ(team_size, *setting.team_size);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(EveryTeamSize, SplitThreeBlocks, harness::under_settings({{"split_three_blocks"}}),
                         harness::case_name);

TEST(SplitThreeBlocks, TeamOfOneRunsEverySectionOnThreadZero)
{
    runner::run_options options;
    options.env["OMP_NUM_THREADS"] = "1";
    EXPECT_EQ(harness::run_program("split_three_blocks", options).out, "section0: スレッド番号=0, スレッド数=1\n"
                                                                       "section1: スレッド番号=0, スレッド数=1\n"
                                                                       "section2: スレッド番号=0, スレッド数=1\n");
}

}  // namespace
