/*
 * Runs small OpenMP programs through the harness and checks what they print about the team limit,
 * the processor count and dynamic adjustment. The two parameterized suites take their settings
 * from under_settings, while the plain tests build their own run options. Output is compared as
 * exact text where it is fixed, and through number_in or a pattern where it depends on the machine
 * or the runtime.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "runs.h"
#include "team_settings.h"
#include "text.h"

namespace {

using harness::repeated;

// The number in a line of the given form (one (\d+) group), or -1.
int number_in(const std::string& line, const std::regex& form)
{
    std::smatch match;
    // The whole line must fit the form: "max threads=8" gives 8, but the same line with a trailing
    // space gives -1, which then fails the caller's bounds.
    return std::regex_match(line, match, form) ? std::stoi(match[1]) : -1;
}

const std::regex max_threads_form("max threads=(\\d+)");

class TeamLimitQuery : public harness::program_case_test {};

TEST_P(TeamLimitQuery, ShowsTheDefaultThenTheSetting)
{
    const auto& setting = GetParam().setting;
    run_repeatedly(1, [&](const auto& result) {
        const auto lines = runner::lines(result.out);
        // Ends this lambda on a wrong count, before lines[0] and the range behind it are used.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(result.out.back(), '\n');
        const int first = number_in(lines[0], max_threads_form);
        EXPECT_GE(first, 1);
        // Without a team size in the setting the default depends on the machine, so only the lower
        // bound above applies.
        if (setting.team_size) {
            EXPECT_EQ(first, *setting.team_size);
        }
        // After omp_set_num_threads(7), in the serial part and in both
        // regions: the num_threads(2) clause leaves the setting alone.
        EXPECT_THAT(std::vector<std::string>(lines.begin() + 1, lines.end()), testing::Each("max threads=7"));
    });
}

INSTANTIATE_TEST_SUITE_P(EveryTeamSize, TeamLimitQuery, harness::under_settings({{"team_limit_query"}}),
                         harness::case_name);

TEST(RuntimeQueries, ProcessorCountFollowsTheAffinity)
{
    const std::regex form("利用可能なプロセッサ数=(\\d+)");
    runner::run_options one_processor;
    // Bound to a single processor, the program has one exact answer; the unbound run below can
    // only be held to at least 1.
    one_processor.cpus = std::vector<int>{harness::one_cpu()};
    auto result = harness::run_program("processor_count", one_processor);
    EXPECT_EQ(result.out, "利用可能なプロセッサ数=1\n");
    EXPECT_EQ(result.status, 0);

    result = harness::run_program("processor_count");
    EXPECT_EQ(result.status, 0);
    const auto lines = runner::lines(result.out);
    ASSERT_EQ(lines.size(), 1u) << result.out;
    EXPECT_GE(number_in(lines[0], form), 1) << result.out;
}

class DynamicAdjustSet : public harness::program_case_test {};

TEST_P(DynamicAdjustSet, GivesAtMostTheDefaultTeam)
{
    const auto& setting = GetParam().setting;
    run_repeatedly(3, [&](const auto& result) {
        // The default team size: the first line of team_limit_query.
        int default_size = setting.team_size.value_or(0);
        if (!setting.team_size) {
            // Queried under the same options as the run being checked, so that both start from the
            // same default.
            const auto limit = harness::run_program("team_limit_query", setting.options);
            default_size = number_in(runner::lines(limit.out).at(0), max_threads_form);
        }
        // Whole lines only, one per thread of whatever team the runtime chose.
        const int count = harness::count_of(result.out, "omp_set_dynamic(5)\n");
        // With a count of 3 the output must be exactly three such lines; a torn line or any other
        // text makes it differ.
        EXPECT_EQ(result.out, repeated("omp_set_dynamic(5)\n", count));
        EXPECT_GE(count, 1);
        EXPECT_LE(count, default_size);
    });
}

INSTANTIATE_TEST_SUITE_P(EveryTeamSize, DynamicAdjustSet, harness::under_settings({{"dynamic_adjust_set"}}),
                         harness::case_name);

TEST(RuntimeQueries, DynamicQueryEndsSwitchedOffWhateverItStartedWith)
{
    const std::string after = "after omp_set_dynamic(5):\n"
                              "  動的調整=1.\n"
                              "after omp_set_dynamic(0):\n"
                              "  動的調整=0.\n";

    runner::run_options defaults;
    // A value inherited from the caller's environment could change the initial 0 expected below.
    defaults.unset_env = {"OMP_DYNAMIC"};
    auto result = harness::run_program("dynamic_adjust_query", defaults);
    EXPECT_EQ(result.out, "初期値:\n  動的調整=0.\n" + after);
    EXPECT_EQ(result.status, 0);

    // Switched on from the start by the runtime's environment setting.
    runner::run_options dynamic;
    dynamic.env["OMP_DYNAMIC"] = "true";
    result = harness::run_program("dynamic_adjust_query", dynamic);
    const auto lines = runner::lines(result.out);
    ASSERT_EQ(lines.size(), 6u) << result.out;
    EXPECT_EQ(lines[0], "初期値:");
    // Any nonzero number counts as switched on, so 1 is not demanded.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("  動的調整=[1-9]\\d*\\."))) << lines[1];
    EXPECT_EQ(result.out.substr(result.out.find("after")), after);
    EXPECT_EQ(result.status, 0);
}

TEST(RuntimeQueries, IgnoreTheirArguments)
{
    runner::run_options options;
    options.args = {"extra", "arguments"};
    EXPECT_EQ(harness::run_program("team_size_query", options).out, "スレッド数=7\nスレッド数=2\nスレッド数=5\n");
}

}  // namespace
