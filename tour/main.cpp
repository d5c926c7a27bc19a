// The tour of the collection: runs each program, shows what it printed and
// says what to look for. scripts/tour builds what is missing and starts it.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "interrupt.h"
#include "on_this_system.h"
#include "options.h"
#include "walk.h"

int main(int argc, char** argv)
{
    // Line by line, so that a log or a pipe sees each step as it happens.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    const std::vector<std::string> args = tour::given_arguments(argc, argv);
    const auto parsed = tour::parse_options(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "tour: %s\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.chosen.help) {
        std::fputs(tour::usage_text().c_str(), stdout);
        return 0;
    }
    if (parsed.chosen.list) {
        std::fputs(tour::program_list().c_str(), stdout);
        return 0;
    }
    // Ctrl-C, a kill or a closed terminal ends the running demo and leaves no scratch behind.
    tour::end_cleanly_on_signals();
    // The runner reports a failed fork or pipe by an exception; the tour ends with a message instead.
    try {
        return tour::run_tour(parsed.chosen);
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "tour: %s\n", error.what());
        return 1;
    }
}
