// The paths the tour removes when a signal ends it, kept ready beforehand,
// and the handler that removes them.
#include "interrupt.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "program_run.h"

namespace tour {

namespace {

constexpr int most_paths = 128;
constexpr std::size_t longest_path = 1024;

struct removal {
    char path[longest_path];
    bool folder;
};

removal removals[most_paths];
// Written only with signals able to see a whole entry: the count grows after
// the entry is complete.
volatile std::sig_atomic_t removal_count = 0;

void remove_all()
{
    for (int i = 0; i < removal_count; ++i) {
        if (removals[i].folder) {
            ::rmdir(removals[i].path);
        } else {
            ::unlink(removals[i].path);
        }
    }
}

}  // namespace

void end_cleanly_on_signals()
{
    runner::end_children_on_signals(remove_all);
}

void remove_on_signal(const std::string& path, bool folder)
{
    const int at = removal_count;
    if (at >= most_paths || path.size() >= longest_path) {
        return;
    }
    std::memcpy(removals[at].path, path.c_str(), path.size() + 1);
    removals[at].folder = folder;
    // The entry is whole before the handler can count it.
    std::atomic_signal_fence(std::memory_order_release);
    removal_count = at + 1;
}

void forget_removals()
{
    removal_count = 0;
}

}  // namespace tour
