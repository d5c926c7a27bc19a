// The progress counter: a line rewritten in place on a terminal, a plain
// line per step elsewhere.
#include "progress.h"

#include <unistd.h>

namespace tour {

progress::progress(progress_style style, std::FILE* out)
    : counter_(style == progress_style::counter || (style == progress_style::automatic && isatty(fileno(out)))),
      out_(out)
{
}

void progress::step(int done, int total, const std::string& note)
{
    if (counter_) {
        // Back to the start of the line and clear it, then the new count.
        std::fprintf(out_, "\r\033[K  run %d of %d: %s", done, total, note.c_str());
        shown_ = true;
    } else {
        std::fprintf(out_, "  run %d of %d: %s\n", done, total, note.c_str());
    }
    std::fflush(out_);
}

void progress::finish()
{
    if (counter_ && shown_) {
        std::fputs("\r\033[K", out_);
        std::fflush(out_);
    }
    shown_ = false;
}

}  // namespace tour
