// The race lab's exercises: each one a racy program of the collection as a
// learner would first write it, with what to fix, how a run is judged and
// what the collection's guarded form does differently.
#pragma once

#include <string>
#include <vector>

#include "judges.h"
#include "outcome.h"

namespace lab {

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
};

const std::vector<exercise>& exercises();
const exercise* find_exercise(const std::string& name);

// Judges a run with the exercise's judges, as the tour judges one (a run
// stopped at the time limit by what it had printed): right when one of them
// says so.
judging::outcome judge_run(const exercise& entry, const runner::run_result& run, int team);

}  // namespace lab
