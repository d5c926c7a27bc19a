// What the programs of modern/ print that never varies: the totals, the
// extremes, the tree's sums, the same samples with and without simd, and
// where the cancelled search stopped, at team sizes 1, 2, 4 and the
// runtime's default of one per processor.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "case_name.h"
#include "machine_load.h"
#include "runs.h"
#include "team_settings.h"
#include "wine.h"

namespace {

using harness::team_setting;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;

using harness::PrintTo;

// One, two and four threads, and the runtime's default: all processors.
std::vector<team_setting> modern_teams()
{
    return harness::teams_of({1, 2, 4});
}

class EveryTeam : public testing::TestWithParam<team_setting> {
protected:
    // Runs the program under this team setting, with `extra` added to its
    // environment; it must end with status 0 and print nothing on standard error.
    std::vector<std::string> run(const char* program, const std::map<std::string, std::string>& extra = {})
    {
        auto options = GetParam().options;
        options.timeout = std::chrono::minutes(5);
        for (const auto& [name, value] : extra) {
            options.env[name] = value;
        }
        const auto result = harness::run_program(program, options);
        EXPECT_EQ(result.status, 0) << program;
        EXPECT_EQ(result.err, "") << program;
        EXPECT_FALSE(result.out.empty() || result.out.back() != '\n') << program << ": " << result.out;
        return runner::lines(result.out);
    }
    // The team size, where the setting fixes it; otherwise what the lines showed.
    void expect_team(std::size_t threads_seen)
    {
        if (GetParam().team_size) {
            EXPECT_EQ(threads_seen, static_cast<std::size_t>(*GetParam().team_size));
        }
    }
};

TEST_P(EveryTeam, ReductionSumPartialsAddUpTo4950)
{
    for (int repeat = 0; repeat < 5; ++repeat) {
        auto lines = run("reduction_sum");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.back(), " sum=4950.");
        lines.pop_back();
        std::set<int> threads;
        int total = 0;
        for (const auto& line : lines) {
            int thread = -1, partial = -1;
            ASSERT_EQ(std::sscanf(line.c_str(), " thread=%d, partial sum=%d.", &thread, &partial), 2) << line;
            EXPECT_TRUE(threads.insert(thread).second) << "thread " << thread << " twice";
            EXPECT_GE(partial, 0) << line;
            total += partial;
        }
        EXPECT_EQ(total, 4950);
        // The thread numbers are 0 to n - 1, each once.
        EXPECT_EQ(*threads.begin(), 0);
        EXPECT_EQ(*threads.rbegin(), static_cast<int>(threads.size()) - 1);
        expect_team(threads.size());
    }
}

TEST_P(EveryTeam, TaskTreeSumsEverySubtreeOnceAndTheWholeTo120)
{
    // Node n (values 1 to 15, children 2n and 2n + 1) and its subtree's sum.
    std::vector<int> subtree(32, 0);
    for (int value = 15; value >= 1; --value) {
        subtree[value] = value + subtree[2 * value] + subtree[2 * value + 1];
    }
    for (int repeat = 0; repeat < 5; ++repeat) {
        auto lines = run("task_tree");
        ASSERT_EQ(lines.size(), 16u);
        EXPECT_EQ(lines.back(), " sum of the tree=120.");
        lines.pop_back();
        std::vector<int> order(16, -1);
        for (std::size_t at = 0; at < lines.size(); ++at) {
            int value = 0, sum = 0, thread = -1;
            ASSERT_EQ(std::sscanf(lines[at].c_str(), " node %d: subtree sum %d, thread %d.", &value, &sum, &thread), 3)
                << lines[at];
            ASSERT_TRUE(value >= 1 && value <= 15) << lines[at];
            EXPECT_EQ(order[value], -1) << "node " << value << " twice";
            order[value] = static_cast<int>(at);
            EXPECT_EQ(sum, subtree[value]) << lines[at];
            EXPECT_GE(thread, 0) << lines[at];
            if (GetParam().team_size) {
                EXPECT_LT(thread, *GetParam().team_size) << lines[at];
            }
        }
        // A node is summed only after both its children.
        for (int value = 1; value <= 7; ++value) {
            EXPECT_GT(order[value], order[2 * value]) << "node " << value;
            EXPECT_GT(order[value], order[2 * value + 1]) << "node " << value;
        }
    }
}

TEST_P(EveryTeam, SimdSubtractLeavesTheSameSamplesAsThePlainLoop)
{
    EXPECT_THAT(run("simd_subtract"), ElementsAre(MatchesRegex("Without omp simd: counter= [0-9]+"),
                                                  MatchesRegex("With omp simd: +counter= [0-9]+"),
                                                  "Both loops left the same 88200 samples."));
}

TEST_P(EveryTeam, LockCounterTotalsAreTheSameThreeTimes)
{
    if (harness::under_wine() && !GetParam().team_size) {
        GTEST_SKIP() << "Wine: every wait for a contended lock is a round trip to the wineserver, and "
                        "100000 of them among a whole machine's team take many seconds";
    }
    EXPECT_THAT(run("lock_counter"), ElementsAre(MatchesRegex("omp_set_lock/unset: +counter=100000, [0-9.]+ s"),
                                                 MatchesRegex("critical: +counter=100000, [0-9.]+ s"),
                                                 MatchesRegex("atomic: +counter=100000, [0-9.]+ s")));
}

TEST_P(EveryTeam, CancelSearchStopsTheFindersBlockAtTheHit)
{
    const char* found = "Found -1 at index 7000.";
    const char* searched = "Searched 10000 numbers for the one below zero, the loop shared by the team.";
    for (const char* on : {"true", "TRUE"}) {
        const auto lines = run("cancel_search", {{"OMP_CANCELLATION", on}});
        EXPECT_THAT(lines,
                    ElementsAre(searched, found, MatchesRegex("The team looked at [0-9]+ of the 10000 numbers\\."),
                                "The thread that found it cancelled the loop and searched nothing after index "
                                "7000."))
            << "OMP_CANCELLATION=" << on;
        // How many varies, but the finder skipped the rest of its block, and
        // looked at the hit itself.
        if (lines.size() == 4) {
            const int looked_at = std::atoi(lines[2].c_str() + std::string("The team looked at ").size());
            EXPECT_GT(looked_at, 0) << lines[2];
            EXPECT_LT(looked_at, 10000) << lines[2];
        }
    }
}

TEST_P(EveryTeam, CancelSearchWithoutCancellationRunsOnAndSaysWhy)
{
    const std::vector<std::map<std::string, std::string>> off = {{}, {{"OMP_CANCELLATION", "false"}}};
    for (const auto& setting : off) {
        const auto lines = run("cancel_search", setting);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[1], "Found -1 at index 7000.");
        EXPECT_EQ(lines[2], "The team looked at 10000 of the 10000 numbers.");
        EXPECT_EQ(lines[3], "The thread that found it searched on to the end of its block: the cancel was ignored.");
        EXPECT_THAT(lines[4], HasSubstr("OMP_CANCELLATION=true"));
    }
}

INSTANTIATE_TEST_SUITE_P(Teams, EveryTeam, testing::ValuesIn(modern_teams()), harness::row_name);

// Its region has num_threads(4), so the team is the same in both settings;
// one run after the other, since each keeps four threads busy.
TEST(ReductionExtremes, EveryOneOf100000TrialsIsRight)
{
    std::string expected;
    for (int trial = 0; trial < 100000; ++trial) {
        expected += " min = -10000.\n max =  10000.\n diff=  20000.\n";
    }
    expected += "100000 trials, every one right, with no critical section.\n";
    for (auto setting : {harness::default_team(), harness::one_processor()}) {
        // Under Wine the run is stopped at a few seconds, and on a busy machine
        // it may reach its limit: it is then judged by the trials it printed.
        setting.options.timeout = harness::trial_run_limit();
        const auto result = harness::run_program("reduction_extremes", setting.options);
        EXPECT_EQ(result.err, "") << setting.name;
        if (result.timed_out) {
            EXPECT_TRUE(expected.starts_with(harness::whole_lines(result))) << setting.name;
            EXPECT_EQ(harness::stop_problem(result, runner::lines(harness::whole_lines(result)).size() / 3,
                                            setting.options.timeout),
                      "")
                << setting.name;
            continue;
        }
        EXPECT_EQ(result.status, 0) << setting.name;
        EXPECT_TRUE(result.out == expected) << setting.name << ": " << result.out.substr(0, 200) << "... ("
                                            << runner::lines(result.out).size() << " lines)";
    }
}

struct scaling_case {
    std::string name;
    int processors;
    std::vector<int> teams;  // the team sizes its lines must show, in order
};

class WtimeScaling : public testing::TestWithParam<scaling_case> {};

TEST_P(WtimeScaling, TimesPowersOfTwoUpToTheProcessorsAndTheirCount)
{
    const auto& tested = GetParam();
    const auto cpus = runner::own_processors();
    if (static_cast<int>(cpus.size()) < tested.processors) {
        GTEST_SKIP() << "this test may run on " << cpus.size() << " processors only";
    }
    runner::run_options options;
    options.unset_env = {"OMP_NUM_THREADS"};
    options.cpus = std::vector<int>(cpus.end() - tested.processors, cpus.end());
    const auto result = harness::run_program("wtime_scaling", options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const auto lines = runner::lines(result.out);
    ASSERT_EQ(lines.size(), tested.teams.size() + 3) << result.out;
    EXPECT_THAT(lines[0], testing::StartsWith(std::to_string(tested.processors) + " processors."));
    const std::regex row(" +([0-9]+) +[0-9.]+ s +[0-9.]+ x +[0-9.]+ s +[0-9.]+ x");
    for (std::size_t n = 0; n < tested.teams.size(); ++n) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(lines[n + 2], parts, row)) << lines[n + 2];
        EXPECT_EQ(std::stoi(parts[1]), tested.teams[n]) << lines[n + 2];
    }
    // The team of one is its own yardstick.
    EXPECT_THAT(lines[2], MatchesRegex(".* 1\\.00 x .* 1\\.00 x"));
    EXPECT_EQ(lines.back(), "Both loops gave the same results at every team size.");
}

INSTANTIATE_TEST_SUITE_P(Processors, WtimeScaling,
                         testing::Values(scaling_case{"one", 1, {1}}, scaling_case{"two", 2, {1, 2}},
                                         scaling_case{"three", 3, {1, 2, 3}}, scaling_case{"four", 4, {1, 2, 4}}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
