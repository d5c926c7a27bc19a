// Telling a run of a race demonstration that went right from one that raced.
#pragma once

#include <string>

#include "program_run.h"

namespace tour {

enum class verdict { right, race, broken };

// `team` is the number of threads the program's region ran with.
using judge = verdict (*)(const harness::run_result& run, int team);

verdict judge_loop_pair_3(const harness::run_result& run, int team);
verdict judge_loop_pair_fixed(const harness::run_result& run, int team);
verdict judge_guarded_sum_1(const harness::run_result& run, int team);
verdict judge_guarded_total(const harness::run_result& run, int team);
verdict judge_extremes(const harness::run_result& run, int team);
verdict judge_prints_nothing(const harness::run_result& run, int team);
verdict judge_chain(const harness::run_result& run, int team);
verdict judge_loop_bound_edit(const harness::run_result& run, int team);

// The fixed texts that the judges compare with.
std::string loop_pair_text();  // "\nb = " 1..10, "\nc = " 2..11, no final line break
std::string chain_text();      // 0..9, then the serial neighbour sums

}  // namespace tour
