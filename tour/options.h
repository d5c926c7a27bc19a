// The tour's command line.
#pragma once

#include <string>
#include <vector>

namespace tour {

enum class progress_style { automatic, counter, plain };

struct options {
    std::string subsystem;  // empty: every subsystem
    std::string program;    // empty: every program of the chosen subsystems
    int threads = 0;        // 0: leave the team size to OMP_NUM_THREADS or the runtime
    int repeat = 10;        // runs of each race demonstration and of its guarded partner
    double budget = 5.0;    // seconds the runs of one race demonstration (or its partner) may take
    bool viewer = true;     // show the image viewer when a display is present
    bool gloss = true;      // give the English of each Japanese line the first time it appears
    bool list = false;      // print the table of programs and stop
    bool help = false;
    std::string html;       // also write the tour as one page, to this file
    std::string timelines;  // a clang build of the programs (build/timeline) that the page's timelines run
    progress_style progress = progress_style::automatic;
};

struct parse_result {
    options chosen;
    std::string error;  // empty: the command line was good
};

// Reads the arguments after the program name; an option's value may follow
// as the next argument or after '=' ("--threads=4"). Subsystem and program
// names are checked against the table of programs; a subsystem's name is
// taken in any case and kept as its directory's name.
parse_result parse_options(const std::vector<std::string>& args);

// What --help prints.
std::string usage_text();

}  // namespace tour
