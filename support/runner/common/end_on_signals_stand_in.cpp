// A stand-in for ending the children on a signal until the runner has it: it
// calls the cleanup and ends with the signal, leaving the children alone.
#include <csignal>

#include "program_run.h"

namespace runner {

namespace {

void (*cleanup_on_signal)() = nullptr;

extern "C" void end_on_signal(int number)
{
    if (cleanup_on_signal != nullptr) {
        cleanup_on_signal();
    }
    std::signal(number, SIG_DFL);
    std::raise(number);
}

}  // namespace

void end_children_on_signals(void (*cleanup)())
{
    cleanup_on_signal = cleanup;
    for (int number : {SIGINT, SIGTERM
#ifdef SIGHUP
                       ,
                       SIGHUP
#endif
         }) {
        std::signal(number, end_on_signal);
    }
}

}  // namespace runner
