// Reading ThreadSanitizer's first report on a run's standard error: what it
// found, and for each of the two conflicting accesses where it was in the
// learner's file.
#pragma once

#include <string>
#include <vector>

namespace lab {

struct access {
    std::string what;  // "Write of size 4 by thread T2", as the detector says it
    std::string file;  // as the detector printed it; empty when no frame had a file
    int line = 0;      // 0: no line known
};

struct detector_report {
    std::string kind;  // "data race", ...
    std::vector<access> accesses;
};

// Whether `err` holds a report of the detector.
bool has_report(const std::string& err);

// The first report on `err`, or an empty kind when there is none. Of each
// access's stack it keeps the first frame in `source` (a path, matched by its
// end), else the first frame with a file and line.
detector_report first_report(const std::string& err, const std::string& source);

// The detector's own failure on `err`: when ThreadSanitizer or Archer ended
// the run with an error of its own (a crash inside the detector or the OpenMP
// runtime it watches, a check of its own that failed), the detector's first
// line, as it printed it without its "==pid==" prefix; else empty. A crash in
// the learner's code is no failure of the detector: empty.
std::string detector_failure(const std::string& err);

}  // namespace lab
