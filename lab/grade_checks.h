// A grade's checks, each in a child process of its own: the check sets its
// environment for the runs, and a check that crashes or must be stopped
// takes no other with it. Each hands its result back as a JSON file.
#pragma once

#include <sys/types.h>

#include <string>

#include "check.h"
#include "grade_report.h"

namespace lab {

// Starts the check of one hand-in in a child process that builds in `work`
// and writes its result there; gives back its pid, or -1.
pid_t start_check(const places& where, const exercise& entry, const check_options& chosen, const std::string& dir,
                  const submission& handed_in, const std::string& work);

// Where the check that builds in `work` writes its result.
std::string result_path(const std::string& work);

// The grade of a check that ended with `wait_status` (as waitpid gives it),
// from the result it wrote at `path`. A result that is missing, cut short,
// malformed, not complete or at odds with the check's exit status is not
// decided, with the reason; never a verdict the check did not give. A check
// that ended before its verdict keeps the series it had finished (so_far).
graded finished_check(const std::string& path, int wait_status);

// The grade of a check the grade stopped, with its verdict and reason, and
// the series it had finished, when its result so far at `path` can be read.
// That result decides nothing.
graded stopped_check(const std::string& path, check_status status, const std::string& reason);

// Ends a check and everything it started: its compilers, and the program
// under test, which the runner starts in a process group of its own.
void stop_tree(pid_t top);

// The check's resident memory, in KiB.
long resident_kib(pid_t pid);

}  // namespace lab
