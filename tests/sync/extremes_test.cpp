#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "machine_load.h"
#include "runs.h"
#include "team_settings.h"
#include "wine.h"

namespace {

using harness::team_setting;

const char* const error_line = "エラー発生!!!";
const int trial_count = 100000;

struct trial {
    int min = 0, max = 0, diff = 0;
    bool right() const { return min == -10000 && max == 10000 && diff == 20000; }
};

// A run split into its trials' three lines, and whether the error line ends it.
struct race_check_run {
    std::vector<trial> trials;
    bool error_line = false;
    bool cut = false;   // stopped at its time limit, before its end
    std::string fault;  // empty when every line is where it belongs
};

// Reads one line printed with `format` (a single "%7d"), exactly as printed.
bool read_line(const std::string& line, const char* format, int& value)
{
    char again[64];
    if (std::sscanf(line.c_str(), format, &value) != 1) {
        return false;
    }
    std::snprintf(again, sizeof again, format, value);
    return line == again;
}

// A run stopped at its time limit is read up to its last whole trial.
race_check_run read_race_check(const runner::run_result& result)
{
    race_check_run run;
    run.cut = result.timed_out;
    const std::string out = harness::whole_lines(result);
    auto lines = runner::lines(out);
    if (!out.empty() && out.back() != '\n') {
        run.fault = "the output does not end with a line break";
        return run;
    }
    if (!lines.empty() && lines.back() == error_line) {
        run.error_line = true;
        lines.pop_back();
    } else if (run.cut) {
        lines.resize(lines.size() - lines.size() % 3);
    }
    if (lines.size() % 3 != 0) {
        run.fault = std::to_string(lines.size()) + " lines are no whole number of trials";
        return run;
    }
    for (std::size_t at = 0; at < lines.size(); at += 3) {
        trial t;
        if (!read_line(lines[at], " min =%7d.", t.min) || !read_line(lines[at + 1], " max =%7d.", t.max) ||
            !read_line(lines[at + 2], " diff=%7d.", t.diff)) {
            run.fault = "trial " + std::to_string(at / 3 + 1) + " is not three result lines";
            return run;
        }
        run.trials.push_back(t);
    }
    return run;
}

// Right trials until the first wrong difference, which the error line follows
// at once; or all the trials right and no error line.
void expect_trial_structure(const race_check_run& run, const std::string& context)
{
    ASSERT_EQ(run.fault, "") << context;
    ASSERT_FALSE(run.trials.empty()) << context;
    for (std::size_t n = 0; n + 1 < run.trials.size(); ++n) {
        ASSERT_TRUE(run.trials[n].right()) << context << ": trial " << n + 1 << " is wrong but not the last";
    }
    if (run.error_line) {
        EXPECT_NE(run.trials.back().diff, 20000) << context << ": error line after a right difference";
        EXPECT_LE(run.trials.size(), std::size_t(trial_count)) << context;
    } else {
        EXPECT_TRUE(run.trials.back().right()) << context << ": wrong last trial without the error line";
        if (run.cut) {
            EXPECT_LE(run.trials.size(), std::size_t(trial_count)) << context;
        } else {
            EXPECT_EQ(run.trials.size(), std::size_t(trial_count)) << context;
        }
    }
}

std::string right_run()
{
    std::string text;
    for (int n = 0; n < trial_count; ++n) {
        text += " min = -10000.\n max =  10000.\n diff=  20000.\n";
    }
    return text;
}

// A whole run of 100000 trials takes seconds, and minutes on a busy machine;
// under Wine or on a busy machine it may be stopped at a limit and is then
// judged by the trials it printed by then.
team_setting long_run(team_setting setting)
{
    setting.options.timeout = harness::trial_run_limit();
    return setting;
}

// All of a right run, or the start of one up to a whole line when it was stopped.
bool right_so_far(const runner::run_result& result, const std::string& expected)
{
    return result.timed_out ? expected.starts_with(harness::whole_lines(result)) : result.out == expected;
}

// The searches whose shared results are final before the difference is taken.
// One run after the other: each keeps four threads busy. Their region has
// num_threads(4), so the team is the same in both settings.
TEST(RaceChecks, SynchronisedSearchesPrintTheRightTrialsAllTheWayAndNoErrorLine)
{
    const std::string expected = right_run();
    for (const char* program : {"extremes_worksplit", "extremes_worksplit_fenced", "extremes_blocks"}) {
        for (const auto& setting : {long_run(harness::default_team()), long_run(harness::one_processor())}) {
            const auto result = harness::run_program(program, setting.options);
            EXPECT_TRUE(right_so_far(result, expected))
                << program << ", " << setting.name << ": " << result.out.substr(0, 200) << "... ("
                << runner::lines(result.out).size() << " lines)";
            EXPECT_EQ(result.err, "") << program << ", " << setting.name;
            EXPECT_TRUE(result.timed_out || result.status == 0) << program << ", " << setting.name;
            const std::size_t whole_trials = runner::lines(harness::whole_lines(result)).size() / 3;
            EXPECT_EQ(harness::stop_problem(result, whole_trials, setting.options.timeout), "")
                << program << ", " << setting.name;
        }
    }
}

// The searches that lack a synchronisation they need.
TEST(RaceChecks, RacySearchesStopAtTheFirstWrongDifferenceWithTheErrorLine)
{
    const std::string expected = right_run();
    for (const std::string program : {"extremes_race", "extremes_worksplit_race"}) {
        for (const auto& setting : harness::team_settings()) {
            const std::string context = program + ", " + setting.name;
            const auto options = long_run(setting).options;
            const auto result = harness::run_program(program, options);
            EXPECT_TRUE(result.timed_out || result.status == 0) << context;
            EXPECT_EQ(result.err, "") << context;
            // With a team of one thread, which one processor gets as well,
            // nobody races for min and max.
            if (program == "extremes_race" && (setting.team_size == 1 || setting.options.cpus)) {
                EXPECT_TRUE(right_so_far(result, expected)) << context << ": " << result.out.substr(0, 200);
                EXPECT_EQ(harness::stop_problem(result, runner::lines(harness::whole_lines(result)).size() / 3,
                                                options.timeout),
                          "")
                    << context;
                continue;
            }
            const auto run = read_race_check(result);
            EXPECT_EQ(harness::stop_problem(result, run.trials.size(), options.timeout), "") << context;
            expect_trial_structure(run, context);

            for (const auto& t : run.trials) {
                if (program == "extremes_race") {
                    // main takes the difference of the values it prints.
                    ASSERT_EQ(t.diff, t.max - t.min) << context;
                } else {
                    // The merges have all ended by the time min and max are
                    // printed; only the difference taken inside the region can
                    // be stale.
                    ASSERT_EQ(t.min, -10000) << context;
                    ASSERT_EQ(t.max, 10000) << context;
                }
            }
        }
    }
}

}  // namespace
