// Checking a learner's fix: two builds of the file, runs at several team
// sizes, every run judged, the detector's reports read, and the verdict, all
// given back as one check_result.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "check_result.h"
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
    std::string no_sandbox_why;   // why there is none, for the note the check's report opens with
    // Where the result found so far is written (result_json.h), not complete,
    // at the check's start and after each finished series, so that a check
    // stopped from outside leaves its finished series; empty: nowhere.
    std::string progress_file;
};

// Checks the learner's fix of `entry`. A failure of the lab itself (a
// directory it cannot make or write) comes back as does_not_build, with the
// path and the reason in lab_failure. When `live` is given, the opening, the
// queue's notes and the table's rows are printed on it as they come, for a
// check that takes minutes; print_closing (check_text.h) prints the rest.
// The result it gives back is complete; the caller writes it where it wants.
check_result check(const places& where, const exercise& entry, const check_options& chosen, std::FILE* live);

// A check as `lab check` shows it: live, then closed, all on `out`.
check_result check_on_terminal(const places& where, const exercise& entry, const check_options& chosen, std::FILE* out);

// The team sizes a check runs at when none are chosen: 2, 4, 8 and the
// processors this process may run on, each once.
std::vector<int> default_team_sizes();

}  // namespace lab
