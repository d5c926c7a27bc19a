// Progress of a long step: a counter that rewrites its own line on a
// terminal, one plain line per step anywhere else (a log, a pipe, a test).
#pragma once

#include <cstdio>
#include <string>

#include "options.h"

namespace tour {

class progress {
public:
    // `automatic` becomes a counter when `out` is a terminal.
    progress(progress_style style, std::FILE* out);

    bool counter() const { return counter_; }
    // Reports that `done` of `total` steps are finished; `note` says how the last one went.
    void step(int done, int total, const std::string& note);
    // Clears the counter line, so that what follows starts on a clean line.
    void finish();

private:
    bool counter_;
    bool shown_ = false;
    std::FILE* out_;
};

}  // namespace tour
