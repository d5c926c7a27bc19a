// Checking a learner's fix: two builds of the file, runs at several team
// sizes, every run judged, the detector's reports read, the verdict printed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "exercises.h"

namespace lab {

// Where a check finds the learner's file and where it builds. Every check
// builds in a directory of its own, so that several can run side by side, in
// one process or in several.
struct places {
    std::string root;    // where lab/NAME/NAME.cpp and build/lab/NAME live
    std::string source;  // the top of the collection's tree: the exercises, the guarded forms
    std::string file;    // the learner's file when it is elsewhere; empty: lab/NAME/NAME.cpp under root
    std::string build;   // the directory this check builds in; empty: build/lab/NAME under root
    std::string copy;    // the lab's own copy of the file to read (a grade's, made before any check); empty: none

    // The learner's file as messages name it: relative to root when it is the lab's own.
    std::string learner_file(const std::string& name) const
    {
        return file.empty() ? "lab/" + name + "/" + name + ".cpp" : file;
    }
    // The learner's file as it is opened.
    std::string learner_path(const std::string& name) const
    {
        return !copy.empty() ? copy : file.empty() ? root + "/" + learner_file(name) : file;
    }
    std::string build_dir(const std::string& name) const { return build.empty() ? root + "/build/lab/" + name : build; }
};

struct check_options {
    int repeat = 10;              // runs of each build at each team size
    double budget = 3;            // seconds one build may spend at one team size
    std::vector<int> team_sizes;  // empty: 2, 4, 8 and every processor
    double build_limit = 90;      // seconds one compiler may take to build the file
    bool sandbox = true;          // every build and run in a sandbox of its own (sandbox.h)
};

enum check_status { holds = 0, does_not_hold = 1, does_not_build = 2, not_decided = 3 };

struct check_report {
    check_status status;
    // One line: the first detector report's file:line, the wrong result, the
    // compiler's first error, or why the check could not decide.
    std::string reason;
};

// Checks the learner's fix of `entry`, printing the table and the verdict to `out`.
// A failure of the lab itself (a directory it cannot make or write) is said
// on `out` and reported as does_not_build, with the path and the reason.
check_report check(const places& where, const exercise& entry, const check_options& chosen, std::FILE* out);

// The team sizes a check runs at when none are chosen: 2, 4, 8 and the
// processors this process may run on, each once.
std::vector<int> default_team_sizes();

}  // namespace lab
