// How a run of a program came out, in the one vocabulary that the tour, its
// page, the lab and the tests all speak, and the tally of a series of runs.
//
//   right         it ended as it should and every result it printed is right
//   raced         a result it printed is wrong: the race explains it (a wrong
//                 result is never a crash)
//   right so far  stopped at the time limit; every result it had printed was
//                 right, and it had printed at least one (never "right" alone)
//   broken        a signal ended it, it ended with another status, or it
//                 ended by itself without printing the result it had to print
//   not decided   stopped at the time limit before its first result, or the
//                 caller could not read the run (its race detector failed):
//                 it shows nothing either way
//
// A series is not decided when none of its runs decided anything.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "judges.h"
#include "program_run.h"

namespace judging {

enum class outcome { right, raced, right_so_far, broken, not_decided };
constexpr int outcome_count = 5;

// How a run ended, whatever it printed.
enum class ending {
    expected_status,  // it ended by itself with the status it should end with
    other_status,     // it ended by itself with another status
    killed,           // a signal ended it
    time_limit,       // it was still going at the time limit and was stopped there
};

ending how_it_ended(const runner::run_result& run, int expected = 0);

// The one judgement of a run: how it ended, then what it printed (until then).
outcome judge_one(const runner::run_result& run, judge judged, int team, int expected = 0);
// The same with several judges, any of which may accept the run: right by
// one of them is right; else the start of a right output by one of them
// (judges.h) is that; else wrong by one of them is wrong; else nothing.
outcome judge_one(const runner::run_result& run, std::span<const judge> judges, int team, int expected = 0);

// A run stopped at the time limit ends in a line cut in the middle: leaves it out.
void drop_cut_line(runner::run_result& run);

// The runs of one series, counted by outcome, with the team each ran with
// (0 where it is not known), and the first run of each outcome as an example.
struct tally {
    int asked = 0;              // the runs the series was asked for
    int runs = 0;               // the runs it made
    bool budget_spent = false;  // it stopped before `asked`: its time budget was spent
    std::array<int, outcome_count> counts{};
    int timed_out = 0;       // runs stopped at the time limit, whatever they showed
    std::vector<int> teams;  // in the order of the runs
    std::array<std::optional<runner::run_result>, outcome_count> first;

    void add(outcome result, int team, const runner::run_result& run);
    tally& operator+=(const tally& more);  // a sum of series; their first examples are kept

    int count(outcome result) const { return counts[static_cast<int>(result)]; }
    const runner::run_result* example(outcome result) const;
    int stopped() const;     // runs stopped at the time limit
    bool decided() const;    // at least one run was other than not decided
    int least_team() const;  // 0 when no run's team is known
    int most_team() const;
};

// The words, in the singular or plural the count asks for.
const char* outcome_word(outcome result);  // "right", "raced", "right so far", "broken", "not decided"
std::string counted(int count, const char* one, const char* many);  // "1 run", "3 runs"
std::string runs_text(int count);                                   // "1 run", "3 runs"
std::string times_text(int count);                                  // "once", "2 times"
std::string teams_text(const tally& counts);  // "4 threads", "2 to 8 threads", "1 thread", "team not known"
// "5 runs: 3 right, 2 right so far"; "1 run: raced"; only the outcomes seen.
std::string tally_text(const tally& counts);
// "the race showed in 2 of 5 runs"; "the race did not show in 5 runs"
// (counting the runs that were right or right so far); "no run decided
// whether the race is there" when none did.
std::string race_text(const tally& counts);
// "1 run was stopped at the time limit and judged by what it had printed until then";
// "" when none was.
std::string stopped_text(const tally& counts);

}  // namespace judging
