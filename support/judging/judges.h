// Telling a run of a race demonstration that went right from one that raced:
// first how the run ended, the same check for every program, then what it
// printed, by the program's own judge.
#pragma once

#include <string>

#include "program_run.h"

namespace judging {

enum class verdict { right, race, broken };

// How a run ended, whatever it printed.
enum class ending {
    expected_status,  // it ended by itself with the status it should end with
    other_status,     // it ended by itself with another status
    killed,           // a signal ended it
    time_limit,       // it was still going at the time limit and was stopped there
};

ending how_it_ended(const runner::run_result& run, int expected = 0);

// Judges what a run printed; `team` is the number of threads the program's region ran with.
using judge = verdict (*)(const std::string& out, int team);

// The one judgement of a run. A run that ended abnormally is no evidence
// either way: broken. One that ended with status 0, or that the tour's time
// budget stopped, is judged by what it printed (until then).
verdict judge_run(const runner::run_result& run, judge judged, int team);

verdict judge_loop_pair_3(const std::string& out, int team);
verdict judge_loop_pair_fixed(const std::string& out, int team);
verdict judge_guarded_sum_1(const std::string& out, int team);
verdict judge_guarded_total(const std::string& out, int team);
verdict judge_extremes(const std::string& out, int team);
verdict judge_every_diff(const std::string& out, int team);
verdict judge_prints_nothing(const std::string& out, int team);
verdict judge_chain(const std::string& out, int team);
verdict judge_loop_bound_edit(const std::string& out, int team);

// The fixed texts that the judges compare with.
std::string loop_pair_text();  // "\nb = " 1..10, "\nc = " 2..11, no final line break
std::string chain_text();      // 0..9, then the serial neighbour sums

}  // namespace judging
