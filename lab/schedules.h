// What a check adds for the races its detector cannot see: the series that
// run the learner's file with an OMP_SCHEDULE and a team size that put the
// conflicting iterations on different threads, and the line that says which
// part of the check decided.
#pragma once

#include <string>

#include "exercises.h"
#include "program_run.h"

namespace lab {

// Sets OMP_SCHEDULE for a run of a series; with none, to static, so that the
// usual series run a schedule(runtime) loop as a loop without the clause,
// whatever the runtime's default and the learner's shell say.
void set_schedule(runner::run_options& settings, const char* schedule);

// ", OMP_SCHEDULE=static,1" for a series' place in messages; empty with none.
std::string schedule_text(const char* schedule);

// The OMP_SCHEDULE of an extra series as its row shows it: the schedule
// itself when the learner's loop still reads it (schedule(runtime)), else
// with the clause the loop has in its place, which the runtime follows.
std::string loop_schedule(const std::string& source, const char* schedule);

// What one part of a check found: the usual series, or the extra ones.
struct part_found {
    int reports = 0;  // runs the detector reported on
    int wrong = 0;    // runs whose output was wrong (or that crashed)
    int hung = 0;     // runs whose threads all slept until they were stopped
};

// The line that says which part of the check decided, for a check that went
// wrong somewhere: "Decided by: the detector (...) and the output (...)." For
// a check that found nothing it says what would have decided, by the
// exercise's table.
std::string decided_line(const exercise& entry, const part_found& usual, const part_found& more);

// The check's words when the detector itself failed on the file.
std::string detector_failed_text(const std::string& first_line);

}  // namespace lab
