#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "machine_load.h"
#include "runs.h"
#include "team_settings.h"
#include "wine.h"

namespace {

using harness::team_settings;

// What the neighbour update prints when it runs serially: 0 to 9, then
// 2i + 1 for i < 9 and 9 kept; each number as "%3d ", no line break at the end.
const std::string serial_rows = "  0   1   2   3   4   5   6   7   8   9 \n"
                                "  1   3   5   7   9  11  13  15  17   9 ";

class ReferenceRows : public harness::program_case_test {};

TEST_P(ReferenceRows, PrintedByTheSerialAndCopyingForms)
{
    run_repeatedly(5, [](const auto& result) { EXPECT_EQ(result.out, serial_rows); });
}

INSTANTIATE_TEST_SUITE_P(EveryTeamSize, ReferenceRows, harness::under_settings({{"chain_plain"}, {"chain_copy"}}),
                         harness::case_name);

std::vector<int> numbers(const std::string& row)
{
    std::vector<int> values;
    std::istringstream in(row);
    for (int value; in >> value;) {
        values.push_back(value);
    }
    return values;
}

// The elements that can end a thread's block: nine iterations over four
// threads are blocks of 3, 2, 2 and 2 in some order, and the last block reads
// a[9], which nobody writes.
std::set<int> block_ends()
{
    std::set<int> ends;
    for (int long_block = 0; long_block < 4; ++long_block) {
        int end = -1;
        for (int block = 0; block < 3; ++block) {
            end += block == long_block ? 3 : 2;
            ends.insert(end);
        }
    }
    return ends;
}

class WorkSharedUpdate : public harness::program_case_test {};

TEST_P(WorkSharedUpdate, DiffersOnlyWhereABlockEnds)
{
    const std::set<int> ends = block_ends();
    const std::vector<int> serial = numbers(serial_rows.substr(serial_rows.find('\n')));
    run_repeatedly(20, [&](const auto& result) {
        const auto newline = result.out.find('\n');
        ASSERT_NE(newline, std::string::npos);
        EXPECT_EQ(result.out.substr(0, newline + 1), serial_rows.substr(0, newline + 1));
        const std::string second = result.out.substr(newline + 1);
        // Ten "%3d " fields and no line break after them.
        ASSERT_TRUE(std::regex_match(second, std::regex("( *-?[0-9]+ ){10}"))) << second;
        const std::vector<int> values = numbers(second);
        for (int i = 0; i < 10; ++i) {
            if (values[i] == serial[i]) {
                continue;
            }
            // A block's last iteration read its neighbour after the next
            // thread had already updated it: i + (i+1) + (i+2).
            EXPECT_TRUE(ends.count(i) == 1 && values[i] == 3 * i + 3) << "element " << i << " is " << values[i];
        }
    });
}

INSTANTIATE_TEST_SUITE_P(EveryTeamSize, WorkSharedUpdate, harness::under_settings({{"chain_par"}}), harness::case_name);

// 100000 trials take seconds, and far more on a busy machine; under Wine or
// on a busy machine a run may be stopped at a limit and is then judged by
// what it printed by then.
runner::run_options long_run(runner::run_options options)
{
    options.timeout = harness::trial_run_limit();
    return options;
}

TEST(RowSums, PrivateCounterNeverReports)
{
    for (const auto& setting : team_settings()) {
        const auto options = long_run(setting.options);
        const auto result = harness::run_program("carried_dep_right", options);
        EXPECT_EQ(result.out, "") << setting.name;
        EXPECT_EQ(result.err, "") << setting.name;
        EXPECT_TRUE(result.timed_out || result.status == 0) << setting.name;
        EXPECT_EQ(harness::stop_problem_of_quiet(result, options.timeout), "") << setting.name;
    }
}

TEST(RowSums, SharedCounterReportsOnlyWrongSumsOfRealRows)
{
    const std::regex report("sum\\[([0-9]+)\\]=(-?[0-9]+)\\.");
    for (const auto& setting : team_settings()) {
        const auto options = long_run(setting.options);
        const auto result = harness::run_program("carried_dep_wrong", options);
        EXPECT_EQ(result.err, "") << setting.name;
        EXPECT_TRUE(result.timed_out || result.status == 0) << setting.name;
        EXPECT_EQ(harness::stop_problem_of_quiet(result, options.timeout), "") << setting.name;
        // Nothing at all, or whole lines only (up to the cut of a stopped run).
        const std::string out = harness::whole_lines(result);
        if (!out.empty()) {
            EXPECT_EQ(out.back(), '\n') << setting.name;
        }
        for (const auto& line : runner::lines(out)) {
            std::smatch parts;
            ASSERT_TRUE(std::regex_match(line, parts, report)) << line << ", " << setting.name;
            const int row = std::stoi(parts[1]);
            const int sum = std::stoi(parts[2]);
            EXPECT_LE(row, 9) << line;
            EXPECT_NE(sum, 45) << line;
            // Only elements of a, 0 to 9, are ever added.
            EXPECT_GE(sum, 0) << line;
        }
    }
}

}  // namespace
