#include "options.h"

#include <charconv>

#include "programs.h"

namespace tour {

namespace {

// A whole decimal number between `low` and `high`, or nothing.
bool read_number(const std::string& text, int low, int high, int& value)
{
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < low || number > high) {
        return false;
    }
    value = number;
    return true;
}

}  // namespace

std::string usage_text()
{
    return "usage: tour [options]\n"
           "Walks the collection: runs each program, shows its output and says what to look for.\n"
           "\n"
           "  --subsystem NAME  only this subsystem (begin, sync, sound, image, reference, unparallel, modern)\n"
           "  --program NAME    only this program\n"
           "  --threads N       run every program with OMP_NUM_THREADS=N (1 to 64)\n"
           "  --repeat N        runs of each race demonstration and of its guarded partner (1 to 1000)\n"
           "  --budget SECONDS  time each race demonstration may take before it stops repeating (1 to 600)\n"
           "  --no-viewer       run the image filters without their window even when a display is present\n"
           "  --plain           progress as plain lines, also on a terminal\n"
           "  --counter         progress as a counter that rewrites its line, also off a terminal\n"
           "  --list            list the programs and stop\n"
           "  --help            this text\n"
           "\n"
           "scripts/tour builds what is missing first; give it --no-build to skip the build.\n";
}

parse_result parse_options(const std::vector<std::string>& args)
{
    parse_result result;
    options& chosen = result.chosen;
    for (std::size_t n = 0; n < args.size(); ++n) {
        const std::string& arg = args[n];
        const bool takes_value = arg == "--subsystem" || arg == "--program" || arg == "--threads" ||
                                 arg == "--repeat" || arg == "--budget";
        if (takes_value && n + 1 >= args.size()) {
            result.error = arg + " needs a value";
            return result;
        }
        if (arg == "--subsystem") {
            chosen.subsystem = args[++n];
            if (find_subsystem(chosen.subsystem) == nullptr) {
                result.error = "no subsystem named '" + chosen.subsystem + "'";
                return result;
            }
        } else if (arg == "--program") {
            chosen.program = args[++n];
            if (find_program(chosen.program) == nullptr) {
                result.error = "no program named '" + chosen.program + "' (--list shows them)";
                return result;
            }
        } else if (arg == "--threads") {
            if (!read_number(args[++n], 1, 64, chosen.threads)) {
                result.error = "--threads takes a whole number from 1 to 64, not '" + args[n] + "'";
                return result;
            }
        } else if (arg == "--repeat") {
            if (!read_number(args[++n], 1, 1000, chosen.repeat)) {
                result.error = "--repeat takes a whole number from 1 to 1000, not '" + args[n] + "'";
                return result;
            }
        } else if (arg == "--budget") {
            int seconds = 0;
            if (!read_number(args[++n], 1, 600, seconds)) {
                result.error = "--budget takes a whole number of seconds from 1 to 600, not '" + args[n] + "'";
                return result;
            }
            chosen.budget = seconds;
        } else if (arg == "--no-viewer") {
            chosen.viewer = false;
        } else if (arg == "--plain") {
            chosen.progress = progress_style::plain;
        } else if (arg == "--counter") {
            chosen.progress = progress_style::counter;
        } else if (arg == "--list") {
            chosen.list = true;
        } else if (arg == "--help" || arg == "-h") {
            chosen.help = true;
        } else {
            result.error = "unknown option '" + arg + "' (--help lists the options)";
            return result;
        }
    }
    // A program outside the chosen subsystem would make an empty tour: say so instead.
    if (!chosen.program.empty() && !chosen.subsystem.empty() &&
        find_program(chosen.program)->subsystem != chosen.subsystem) {
        result.error = "'" + chosen.program + "' is not in the subsystem '" + chosen.subsystem + "'";
    }
    return result;
}

}  // namespace tour
