// What one check found, as data: the exercise and the file, every series of
// runs with its outcomes and the teams seen, what the check had to say
// beside its table, and the verdict with its reason. The check fills it and
// prints none of it; the reporters (check_text.h, result_json.h, grade.cpp)
// show it. A result kept while the check runs says so (`complete`).
#pragma once

#include <string>
#include <vector>

namespace lab {

enum check_status { holds = 0, does_not_hold = 1, does_not_build = 2, not_decided = 3 };

// One build at one team size, and for an extra series one OMP_SCHEDULE.
struct series_result {
    std::string build;      // "g++, libgomp"
    bool detector = false;  // built with the race detector: its reports are counted
    int threads = 0;        // the team size asked for
    std::string schedule;   // the OMP_SCHEDULE of an extra series, as shown; empty for the usual ones
    int runs = 0;
    int right = 0;
    int right_so_far = 0;
    int raced = 0;
    int broken = 0;
    int not_decided = 0;
    int reports = 0;     // runs with a detector report
    int least_team = 0;  // the teams seen, as the system showed them; 0: none
    int most_team = 0;

    bool operator==(const series_result&) const = default;
};

// A build that failed, with the compiler's message as the learner's paths name it.
struct build_failure {
    std::string build;
    std::string message;

    bool operator==(const build_failure&) const = default;
};

struct check_result {
    std::string exercise;   // its name
    std::string file;       // the learner's file as messages name it
    std::string judged_by;  // what makes a run right
    // The lab's own failure (a file it cannot read or write); the check ends there.
    std::string lab_failure;
    std::string sandbox_note;        // why the file ran without a sandbox; empty: it ran in one
    std::vector<std::string> notes;  // said while it waited for its turn in the machine's queue
    bool built = false;
    std::vector<build_failure> build_failures;
    int repeat = 0;     // runs of each build at each team size, at most
    double budget = 0;  // seconds of one series
    std::vector<series_result> series;
    // After the table, each as shown: how many runs were stopped, the
    // detector's failure, its first report, a run that went wrong, a run
    // that hung.
    std::vector<std::string> details;
    std::string decided;  // what the usual and the extra series found
    // The verdict's words: the faults found (does not hold), what was
    // missing to decide (not decided), or the tally of a fix that holds.
    std::vector<std::string> faults;
    std::vector<std::string> missing;
    bool only_detector_failed = false;  // not decided for the detector alone
    std::string first_build_tally;      // then, what the first build's runs showed
    std::string machine;                // the machine's load, for a check that could not decide
    std::string again;                  // the command that checks again with more time
    std::string finished;               // the tally of a fix that holds
    std::string keep_failure;           // why a fix that holds could not be kept
    check_status status = not_decided;
    std::string reason;  // one line
    // True only for the result the check gives back at its end. A result
    // written while it runs (after each finished series) holds what it found
    // so far; its status and reason are no verdict, and no reader takes them for one.
    bool complete = false;

    bool operator==(const check_result&) const = default;
};

}  // namespace lab
