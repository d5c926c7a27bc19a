// The race lab's exercises: each one a racy program of the collection as a
// learner would first write it, with what to fix, how a run is judged and
// what the collection's guarded form does differently.
#pragma once

#include <string>
#include <vector>

#include "judges.h"
#include "outcome.h"

namespace lab {

// What shows a wrong fix of the exercise for what it is: the race detector's
// report, the output judged wrong, or each of them on its own. The detector
// sees no simd lanes, and no conflict between iterations that one thread runs.
enum class decider { detector, output, both };

// "detector", "output", "both": as the list and the README say it.
const char* decider_name(decider which);

// A series of runs that a check adds to those at its team sizes, for an
// exercise whose conflicting iterations fall in one thread's block under the
// usual schedule: the team size and the OMP_SCHEDULE that put them on
// different threads (the exercise's loop has schedule(runtime)).
struct schedule_run {
    const char* schedule;  // OMP_SCHEDULE, as the runtime reads it: "static,1"
    int team;
};

struct exercise {
    const char* name;
    const char* to_fix;     // one line for the list
    const char* judged_by;  // what a right run prints, in words
    // A run is right when one of these tour judges says so.
    std::vector<judging::judge> judges;
    const char* counterpart;  // the collection's guarded form, from the top of the tree; nullptr: none
    const char* hint;         // the directive or clause that makes the difference
    // A lesson of modern/ that does the same with a newer clause; named by
    // the hint only where the tree has it.
    const char* lesson = nullptr;
    decider decided_by = decider::both;
    std::vector<schedule_run> schedules = {};  // the extra series; empty: none
    // The time every run is given at least, whatever is left of the budget:
    // for the exercises of 100000 trials, what their guarded form takes to
    // end under the detector, with room for a busy machine.
    int least_run_ms = 0;
    // A form the exercise refuses by its source, whatever its runs show:
    // the reason, or empty when the source is not of that form.
    std::string (*refused_form)(const std::string& source) = nullptr;
};

const std::vector<exercise>& exercises();
const exercise* find_exercise(const std::string& name);

// Judges a run with the exercise's judges, as the tour judges one (a run
// stopped at the time limit by what it had printed): right when one of them
// says so.
judging::outcome judge_run(const exercise& entry, const runner::run_result& run, int team);

}  // namespace lab
