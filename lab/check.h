// Checking a learner's fix: two builds of the file, runs at several team
// sizes, every run judged, the detector's reports read, the verdict printed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "exercises.h"

namespace lab {

struct places {
    std::string root;    // where lab/NAME/NAME.cpp and build/lab/NAME live
    std::string source;  // the top of the collection's tree: the exercises, the guarded forms
    std::string learner_file(const std::string& name) const { return "lab/" + name + "/" + name + ".cpp"; }
    std::string build_dir(const std::string& name) const { return root + "/build/lab/" + name; }
};

struct check_options {
    int repeat = 10;              // runs of each build at each team size
    double budget = 3;            // seconds one build may spend at one team size
    std::vector<int> team_sizes;  // empty: 2, 4, 8 and every processor
};

enum check_status { holds = 0, does_not_hold = 1, does_not_build = 2, not_decided = 3 };

check_status check(const places& where, const exercise& entry, const check_options& chosen, std::FILE* out);

// The team sizes a check runs at when none are chosen: 2, 4, 8 and the
// processors this process may run on, each once.
std::vector<int> default_team_sizes();

}  // namespace lab
