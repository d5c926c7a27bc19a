// What the four lessons on time print that never varies, at team sizes 1, 2,
// 3 and 4 and the runtime's default: false_sharing's two totals,
// schedule_balance's four schedules that each ran every iteration once with
// one result, collapse_nest's grids that hold every (i, j) once in the static
// order, taskloop_sum's sums. Their seconds and shares are only read as
// numbers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "runs.h"
#include "text.h"
#include "team_settings.h"

namespace {

using harness::team_setting;
using testing::MatchesRegex;

using harness::PrintTo;

class Lesson : public testing::TestWithParam<team_setting> {
protected:
    std::vector<std::string> run(const char* program)
    {
        auto options = GetParam().options;
        options.timeout = std::chrono::minutes(5);
        const auto result = harness::run_program(program, options);
        EXPECT_EQ(result.status, 0) << program;
        EXPECT_EQ(result.err, "") << program;
        EXPECT_TRUE(!result.out.empty() && result.out.back() == '\n') << program << ": " << result.out;
        return runner::lines(result.out);
    }
    // The team the program reported, held against the setting where it fixes one.
    void expect_team(int reported)
    {
        EXPECT_GE(reported, 1);
        if (GetParam().team_size) {
            EXPECT_EQ(reported, *GetParam().team_size);
        }
    }
};

TEST_P(Lesson, FalseSharingCountsTheSameTotalBothWays)
{
    const auto lines = run("false_sharing");
    ASSERT_EQ(lines.size(), 4u);
    int team = 0;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "%d threads, each adding 1 to its own counter 5000000 times.", &team), 1)
        << lines[0];
    expect_team(team);
    const std::string total = std::to_string(5000000L * team);
    EXPECT_THAT(lines[1], MatchesRegex("Side by side in one cache line: [0-9]+\\.[0-9]{4} s, total " + total));
    EXPECT_THAT(lines[2], MatchesRegex("Each in a line of its own: +[0-9]+\\.[0-9]{4} s, total " + total));
    EXPECT_EQ(lines[3], "Both layouts counted the same " + total + ".");
}

TEST_P(Lesson, ScheduleBalanceRunsEveryIterationOnceUnderEverySchedule)
{
    const auto lines = run("schedule_balance");
    ASSERT_EQ(lines.size(), 7u);
    int team = 0;
    ASSERT_EQ(std::sscanf(lines[0].c_str(),
                          "A loop of 400 iterations, iteration i doing i units of work, on %d threads.", &team),
              1)
        << lines[0];
    expect_team(team);
    const char* schedules[] = {"schedule(static)", "schedule(static, 1)", "schedule(dynamic, 4)", "schedule(guided)"};
    for (int n = 0; n < 4; ++n) {
        std::smatch parts;
        const std::string& line = lines[2 + n];
        ASSERT_TRUE(std::regex_match(line, parts,
                                     std::regex("(.+?) +[0-9]+\\.[0-9]{4} s; busy share by thread:(( +[0-9]+%)+)")))
            << line;
        EXPECT_EQ(parts[1], schedules[n]);
        // One share per thread of the team, in thread order.
        const std::string shares = parts[2];
        EXPECT_EQ(static_cast<int>(std::count(shares.begin(), shares.end(), '%')), team) << line;
    }
    // The iterations' results add up to the same number under every schedule,
    // every team and every run.
    EXPECT_EQ(lines[6],
              "Every schedule ran each of the 400 iterations exactly once, with the same result 855806595336.");
}

// The grid of thread numbers below its line of column names at `at`, and the count line after it.
struct grid {
    std::vector<std::vector<int>> owner;
    int busy = -1, team = -1;
};

grid read_grid(const std::vector<std::string>& lines, std::size_t at)
{
    grid g;
    for (int i = 0; i < 3; ++i) {
        std::vector<int> row(4, -1);
        const std::string& line = lines.at(at + 1 + i);
        EXPECT_EQ(std::sscanf(line.c_str(), "  i=%*d %d %d %d %d", &row[0], &row[1], &row[2], &row[3]), 4) << line;
        g.owner.push_back(row);
    }
    EXPECT_EQ(std::sscanf(lines.at(at + 4).c_str(), "  %d of the %d threads ran a part of the nest.", &g.busy, &g.team),
              2)
        << lines.at(at + 4);
    return g;
}

// The static schedule's order: the pairs in (i, j) order fall to threads
// 0, 1, ... in contiguous runs (each thread one block), none out of the team.
void expect_static_blocks(const std::vector<int>& in_order, int team)
{
    std::set<int> seen;
    for (std::size_t k = 0; k < in_order.size(); ++k) {
        EXPECT_GE(in_order[k], 0);
        EXPECT_LT(in_order[k], team);
        if (k > 0 && in_order[k] != in_order[k - 1]) {
            EXPECT_GT(in_order[k], in_order[k - 1]) << "pair " << k;
            EXPECT_EQ(seen.count(in_order[k]), 0u) << "thread " << in_order[k] << " has two blocks";
        }
        seen.insert(in_order[k]);
    }
}

TEST_P(Lesson, CollapseNestSharesRowsWithoutItAndPairsWithIt)
{
    const auto lines = run("collapse_nest");
    ASSERT_EQ(lines.size(), 12u);
    int team = 0;
    ASSERT_EQ(
        std::sscanf(lines[0].c_str(), "Without collapse: the 3 rows shared among %d threads (thread numbers):", &team),
        1)
        << lines[0];
    expect_team(team);
    EXPECT_EQ(lines[6], "With collapse(2): the 12 (i, j) pairs shared among " + std::to_string(team) + " threads:");

    const grid rows = read_grid(lines, 1);
    std::vector<int> row_owners;
    for (const auto& row : rows.owner) {
        // A thread runs a whole row.
        EXPECT_THAT(row, testing::Each(row[0]));
        row_owners.push_back(row[0]);
    }
    expect_static_blocks(row_owners, team);
    EXPECT_EQ(rows.busy, std::min(team, 3));
    EXPECT_EQ(rows.team, team);

    const grid pairs = read_grid(lines, 7);
    std::vector<int> pair_owners;
    for (const auto& row : pairs.owner) {
        pair_owners.insert(pair_owners.end(), row.begin(), row.end());
    }
    expect_static_blocks(pair_owners, team);
    EXPECT_EQ(pairs.busy, std::min(team, 12));
    EXPECT_EQ(pairs.team, team);
}

TEST_P(Lesson, TaskloopSumIsTheSerialSumAndEveryNumberIsAddedOnce)
{
    const auto lines = run("taskloop_sum");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_THAT(lines[0], MatchesRegex("The sum of 1 to 100000, serially: +5000050000"));
    int team = 0;
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "With taskloop grainsize(1000), %d threads:", &team), 1) << lines[1];
    expect_team(team);
    EXPECT_THAT(lines[1], testing::EndsWith(" 5000050000"));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(team) + 3);
    long numbers = 0;
    for (int t = 0; t < team; ++t) {
        int thread = -1;
        long added = -1;
        ASSERT_EQ(std::sscanf(lines[2 + t].c_str(), "  thread %d added %ld of the numbers.", &thread, &added), 2)
            << lines[2 + t];
        EXPECT_EQ(thread, t);
        // Whole tasks only: each holds at least 1000 numbers and fewer than 2000,
        // and 100000 numbers make 100 tasks of 1000.
        EXPECT_EQ(added % 1000, 0) << lines[2 + t];
        numbers += added;
    }
    EXPECT_EQ(numbers, 100000);
    EXPECT_EQ(lines.back(), "Both ways gave the same sum.");
}

std::vector<team_setting> lesson_teams()
{
    return harness::teams_of({1, 2, 3, 4});
}

INSTANTIATE_TEST_SUITE_P(Teams, Lesson, testing::ValuesIn(lesson_teams()),
                         [](const auto& info) { return harness::identifier(info.param.name); });

}  // namespace
