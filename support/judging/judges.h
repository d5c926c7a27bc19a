// What a race demonstration printed, read by the program's own judge: the
// result it printed was right, was wrong, or was not there to read.
#pragma once

#include <string>
#include <string_view>

namespace judging {

enum class reading {
    right,  // every result it printed is the right one
    wrong,  // a result it printed is wrong: the race explains it
    // What it printed is the start of a right output, with at least one
    // whole result, and the rest is missing: right so far for a run stopped
    // at the time limit, a wrong result for a run that ended by itself.
    unfinished,
    // The same before its first whole result: nothing decided for a stopped
    // run, a wrong result for a run that ended by itself.
    started,
    nothing,  // it printed no result that could be read
};

// Reads what a run printed; `team` is the number of threads the program's region ran with.
// The judges of an exact text tell the start of it (a run stopped mid-output)
// from a wrong text.
using judge = reading (*)(const std::string& out, int team);

reading judge_loop_pair_3(const std::string& out, int team);
reading judge_loop_pair_fixed(const std::string& out, int team);
reading judge_guarded_sum_1(const std::string& out, int team);
reading judge_guarded_total(const std::string& out, int team);
reading judge_extremes(const std::string& out, int team);
reading judge_every_diff(const std::string& out, int team);
reading judge_prints_nothing(const std::string& out, int team);
reading judge_chain(const std::string& out, int team);
reading judge_loop_bound_edit(const std::string& out, int team);

// The judge of that name without its "judge_" ("guarded_total"), as the
// programs' facts files name them; nullptr for a name of no judge.
judge judge_named(std::string_view name);

// Whether what loop_pair_3 printed is every piece that `team` whole b lines
// print, then the c line, only in another order: the threads' printf calls
// interleaved and no count was lost, so the shared counter did no harm.
bool loop_pair_3_interleaved(const std::string& out, int team);

// The fixed texts that the judges compare with.
std::string loop_pair_text();  // "\nb = " 1..10, "\nc = " 2..11, no final line break
std::string chain_text();      // 0..9, then the serial neighbour sums

}  // namespace judging
