// Reading the tour's command line into its options, each value checked,
// and its usage text.
#include "options.h"

#include <cctype>
#include <charconv>

#include "on_this_system.h"
#include "programs.h"

namespace tour {

namespace {

// A whole decimal number between `low` and `high`, or nothing.
bool read_number(const std::string& text, int low, int high, int& value)
{
    // from_chars skips no spaces and takes no plus sign, so " 4" and "+4" are refused. The end
    // must also be the end of the text, which refuses "4x"; an empty text or a number too large
    // for int comes back as an error.
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < low || number > high) {
        return false;
    }
    // Written only on success: a refused text leaves the caller's value, such as a default in
    // options, as it was.
    value = number;
    return true;
}

// The subsystem whose name is `name` in any case: "Sync" is sync, as the
// tour's titles are capitalised and its directories are not.
const subsystem_entry* subsystem_named(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower) {
        // tolower is defined only for unsigned char values and EOF, and a byte of a UTF-8 letter
        // is negative where char is signed; hence the inner cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return find_subsystem(lower);
}

// Joins the names of the table with ", " for the error message, so the list there follows the
// table.
std::string subsystem_names()
{
    std::string names;
    for (const auto& entry : subsystems()) {
        names += (names.empty() ? "" : ", ") + std::string(entry.name);
    }
    return names;
}

// parse_options asks this twice: to decide whether an '=' splits an argument, and to make sure a
// value follows. An option whose branch reads args[++n] has to be listed here, or as the last
// argument it would read past the end.
bool takes_value(const std::string& option)
{
    return option == "--subsystem" || option == "--program" || option == "--threads" || option == "--repeat" ||
           option == "--budget" || option == "--html" || option == "--timelines";
}

}  // namespace

// The ranges and subsystem names in this text are written by hand: a change to the limits in
// parse_options or to the table needs the same change here. The last line comes from the system's
// own file.
std::string usage_text()
{
    return "usage: tour [options]\n"
           "Walks the collection: runs each program, shows its output and says what to look for.\n"
           "\n"
           "  --subsystem NAME  only this subsystem (begin, sync, sound, image, reference, unparallel,\n"
           "                    modern; in any case)\n"
           "  --program NAME    only this program\n"
           "  --threads N       run every program with OMP_NUM_THREADS=N (1 to 64)\n"
           "  --repeat N        runs of each race demonstration and of its guarded partner (1 to 1000)\n"
           "  --budget SECONDS  time each race demonstration may take before it stops repeating (1 to 600)\n"
           "  --no-viewer       run the image filters without their window even when a display is present\n"
           "  --no-gloss        give no English under the programs' Japanese lines\n"
           "  --plain           progress as plain lines, also on a terminal\n"
           "  --counter         progress as a counter that rewrites its line, also off a terminal\n"
           "  --html FILE       also write the tour as one self-contained page, to FILE\n"
           "  --timelines DIR   draw the page's timelines from a clang (libomp) build of the programs\n"
           "                    in DIR, such as build/timeline; default: this build, when it was\n"
           "                    built with clang\n"
           "  --list            list the programs and stop\n"
           "  --help            this text\n"
           "An option's value may also follow an '=': --threads=4.\n"
           "\n" +
           std::string(help_closing());
}

// Works in two passes: the first splits "--name=value" into two arguments, the second walks the
// result and stops at the first error. What was read before an error stays in chosen, so the
// caller must look at error first. An option given twice keeps its later value.
parse_result parse_options(const std::vector<std::string>& given)
{
    parse_result result;
    options& chosen = result.chosen;
    // "--threads=4" is taken as "--threads" "4"; an option without a value
    // keeps its '=' and is refused as unknown.
    std::vector<std::string> args;
    for (const auto& arg : given) {
        const auto equals = arg.find('=');
        // Only the first '=' splits: "--html=a=b.html" becomes "--html" and "a=b.html".
        // "--threads=" gives an empty value, which read_number then refuses.
        if (equals != std::string::npos && takes_value(arg.substr(0, equals))) {
            args.push_back(arg.substr(0, equals));
            args.push_back(arg.substr(equals + 1));
        } else {
            args.push_back(arg);
        }
    }
    for (std::size_t n = 0; n < args.size(); ++n) {
        const std::string& arg = args[n];
        // Every args[++n] below relies on this check. After that step args[n] is the value, as the
        // error messages use it, while arg still refers to the option.
        if (takes_value(arg) && n + 1 >= args.size()) {
            result.error = arg + " needs a value";
            return result;
        }
        if (arg == "--subsystem") {
            const subsystem_entry* named = subsystem_named(args[++n]);
            if (named == nullptr) {
                result.error = "no subsystem named '" + args[n] + "'; the subsystems are " + subsystem_names();
                return result;
            }
            // Keeps the table's spelling, not the typed one: "Sync" is stored as the table has it,
            // and the comparison after the loop needs that.
            chosen.subsystem = named->name;
        } else if (arg == "--program") {
            chosen.program = args[++n];
            // An unknown name ends the parse here, so the lookup after the loop can use its result
            // without testing for null.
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
            // read_number fills an int and budget is a double, so the seconds pass through a
            // local.
            int seconds = 0;
            if (!read_number(args[++n], 1, 600, seconds)) {
                result.error = "--budget takes a whole number of seconds from 1 to 600, not '" + args[n] + "'";
                return result;
            }
            chosen.budget = seconds;
        } else if (arg == "--html") {
            chosen.html = args[++n];
        } else if (arg == "--timelines") {
            chosen.timelines = args[++n];
            // An empty folder would look the same as the option not being given, both to the check
            // after the loop and to find_timeline_build.
            if (chosen.timelines.empty()) {
                result.error = "--timelines needs a folder: a clang build such as build/timeline";
                return result;
            }
        } else if (arg == "--no-viewer") {
            chosen.viewer = false;
        } else if (arg == "--no-gloss") {
            chosen.gloss = false;
        } else if (arg == "--plain") {
            // Shares one field with --counter: of the two, the later on the line wins.
            chosen.progress = progress_style::plain;
        } else if (arg == "--counter") {
            chosen.progress = progress_style::counter;
        } else if (arg == "--list") {
            // Only sets a flag, as --help does; parsing goes on, so a bad option after it is still
            // an error.
            chosen.list = true;
        } else if (arg == "--help" || arg == "-h") {
            chosen.help = true;
        } else {
            result.error = "unknown option '" + arg + "' (--help lists the options)";
            return result;
        }
    }
    // Checked after the loop, so that --html may come before or after --timelines.
    if (!chosen.timelines.empty() && chosen.html.empty()) {
        result.error = "--timelines draws on the page: give --html FILE too";
        return result;
    }
    // A program outside the chosen subsystem would make an empty tour: say so instead.
    if (!chosen.program.empty() && !chosen.subsystem.empty() &&
        find_program(chosen.program)->subsystem != chosen.subsystem) {
        result.error = "'" + chosen.program + "' is not in the subsystem '" + chosen.subsystem + "'";
    }
    return result;
}

}  // namespace tour
