// The timeline's command: runs one program of the collection under the tool
// and draws the run, as text (one line per thread) or as an SVG file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "timeline.h"

namespace {

// Each run is made and reported before the next one starts: its timeline goes to standard output
// as text or is kept as a picture, and the program's own output follows. Pictures, records and
// titles gather across the runs, because the SVG and trace files are written once, after the last
// run. A run that gives no record ends the command with status 1 before either file is written.
// Wrong usage ends it with status 2, while a failing program is only reported on standard error.
const char* const usage =
    "usage: timeline PROGRAM [--threads N] [--svg FILE] [--trace FILE] [--repeat K] [--regions R]\n"
    "                [-- ARGUMENTS...]\n"
    "Runs PROGRAM (a program of this clang build) under the timeline's OMPT tool and draws\n"
    "its run: a row per thread, the order of events from left to right, every chunk of a\n"
    "work-shared loop with its iterations, every wait at a barrier, a critical section, a\n"
    "lock or a taskwait, the tasks and the time a thread spent outside its team; then\n"
    "what the program printed in the same run.\n"
    "\n"
    "  --threads N  run with OMP_NUM_THREADS=N (a num_threads clause still has its way)\n"
    "  --svg FILE   write the timeline as an SVG picture to FILE instead of printing it\n"
    "  --trace FILE write the same events as Chrome trace-event JSON to FILE, for\n"
    "               Perfetto's viewer or Chromium's (a track per thread, real time)\n"
    "  --repeat K   run it K times and draw each run (dynamic schedules differ)\n"
    "  --regions R  draw the first R parallel regions only (16; at most 4096)\n";

// Every count the command takes (threads, runs, regions) has the one limit the script checks too.
bool positive(const char* text, int& value)
{
    // strtol leaves end at the first character it could not use, so "" and "x" fail on end == text
    // and "12x" fails on the leftover x. A number too big for long comes back as LONG_MAX or
    // LONG_MIN and fails the range test, which also makes the cast to int lossless. On failure
    // value keeps what it had.
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 1 || parsed > timeline::most_regions) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// Returns the status rather than exiting, so a caller can report and leave in one return
// statement.
int bad_usage(const std::string& why)
{
    std::fprintf(stderr, "timeline: %s\n%s", why.c_str(), usage);
    return 2;
}

// What the command line asks for.
struct command {
    timeline::run_options options;
    // Empty means the file was not asked for; the parser refuses an empty name, so the two cases
    // cannot be confused.
    std::string svg_file, trace_file;
    int repeat = 1;
};

// Reads the command line into `into`; -1 to go on, else the status to end with.
int read_command_line(int argc, char** argv, command& into)
{
    auto& options = into.options;
    for (int n = 1; n < argc; ++n) {
        const std::string arg = argv[n];
        // Steps n past the value only when the value is accepted. With "--threads 8" at n = 1,
        // argv[2] gives 8, n becomes 2, and the loop's own step goes on at 3. The bounds test must
        // come first, as the option may be the last argument.
        auto value = [&](int& number) { return n + 1 < argc && positive(argv[n + 1], number) ? (++n, true) : false; };
        auto file = [&](std::string& name) {
            return n + 1 < argc && argv[n + 1][0] != '\0' ? (name = argv[++n], true) : false;
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg == "--threads") {
            if (!value(options.threads)) {
                return bad_usage("--threads needs a number of threads, 1 to 4096");
            }
        } else if (arg == "--repeat") {
            if (!value(into.repeat)) {
                return bad_usage("--repeat needs a number of runs, 1 to 4096");
            }
        } else if (arg == "--regions") {
            if (!value(options.region_limit)) {
                return bad_usage("--regions needs a number of regions, 1 to 4096");
            }
        } else if (arg == "--svg") {
            if (!file(into.svg_file)) {
                return bad_usage("--svg needs a file name");
            }
        } else if (arg == "--trace") {
            if (!file(into.trace_file)) {
                return bad_usage("--trace needs a file name");
            }
        } else if (arg == "--") {
            // Everything after "--" belongs to the program, even words that look like options
            // here, so reading stops. With nothing after it the range is empty.
            options.args.assign(argv + n + 1, argv + argc);
            break;
        } else if (arg.starts_with("-")) {
            // Comes after all the known options and before the program name, so a mistyped option
            // is never taken for a program.
            return bad_usage("unknown option " + arg);
        } else if (options.program.empty()) {
            options.program = arg;
        } else {
            return bad_usage("one program at a time (" + options.program + ", then " + arg + ")");
        }
    }
    // Can only be checked once the loop is done, since options may stand before the program's
    // name.
    if (options.program.empty()) {
        return bad_usage("which program? Name one of the collection, e.g. static_chunk_plan");
    }
    return -1;
}

// The heading of one run's timeline: what it holds and what it lacks.
std::string title_of(const std::string& program, const std::string& run_name, const timeline::record& rec)
{
    // The thread count is the largest team among the drawn regions, and the region count covers
    // drawn regions only, so both depend on the region limit. A title may read "p (run 2 of 3): 4
    // threads, 1 region, 2 loops".
    std::string title = program + run_name + ": " + std::to_string(rec.threads) + " threads, " +
                        std::to_string(rec.regions.size()) + (rec.regions.size() == 1 ? " region, " : " regions, ") +
                        std::to_string(rec.loops.size()) + (rec.loops.size() == 1 ? " loop" : " loops");
    if (rec.dropped > 0) {
        title += " (" + std::to_string(rec.dropped) + " later lock and critical events left out)";
    }
    if (!rec.bounds) {
        title += " (without the bounds shim: chunks not seen)";
    }
    return title;
}

// What the program printed in the run the timeline is of, indented.
void print_output(const std::string& program, const std::string& run_name, const timeline::run_result& result)
{
    std::printf("%s%s printed:\n", program.c_str(), run_name.c_str());
    for (const auto& line : runner::lines(result.out)) {
        // Blank lines get no indent, which keeps trailing spaces out of the output.
        std::printf("%s%s\n", line.empty() ? "" : "  ", line.c_str());
    }
    if (!result.err.empty()) {
        std::printf("and on standard error:\n");
        for (const auto& line : runner::lines(result.err)) {
            std::printf("%s%s\n", line.empty() ? "" : "  ", line.c_str());
        }
    }
}

// Several runs' pictures, one under the other in one document.
std::string stacked_pictures(const std::vector<std::string>& pictures)
{
    // A lone picture is already a whole document and needs no wrapper.
    if (pictures.size() == 1) {
        return pictures.front();
    }
    int width = 0, height = 0;
    std::string stacked;
    for (const auto& picture : pictures) {
        const auto size = timeline::svg_size(picture);
        // Cuts the picture's leading "<svg" and puts back one with a y offset, so each picture
        // must begin with exactly those four characters. The offset is the height stacked so far:
        // pictures 300 and 200 high land at 0 and 300, and the outer document is 500 high.
        stacked += "<svg y=\"" + std::to_string(height) + "\"" + picture.substr(4);
        width = std::max(width, size.first);
        height += size.second;
    }
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"timelines\" width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
           std::to_string(height) + "\">\n" + stacked + "</svg>\n";
}

bool write_file(const std::string& name, const std::string& text)
{
    std::ofstream out(name, std::ios::binary);
    out << text;
    // Closing before the test flushes the buffer, so a full disk shows up in the stream's state,
    // as does a file that could not be opened.
    out.close();
    if (!out) {
        std::fprintf(stderr, "timeline: could not write %s\n", name.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    command asked;
    // Only -1 goes on; --help gives 0 and wrong usage gives 2.
    if (const int status = read_command_line(argc, argv, asked); status >= 0) {
        return status;
    }
    const auto& options = asked.options;
    const std::string& program = options.program;
    if (!runner::program_built(program)) {
        std::fprintf(stderr, "timeline: no program %s is built (looked for %s)\n", program.c_str(),
                     runner::program_path(program).c_str());
        return 1;
    }

    // Ctrl-C ends the program too, and leaves no scratch behind.
    timeline::end_cleanly_on_signals();
    // records and titles grow together, one entry per run, so the same index means the same run in
    // both.
    std::vector<std::string> pictures, titles;
    std::vector<timeline::record> records;
    for (int k = 1; k <= asked.repeat; ++k) {
        const auto result = timeline::run(options);
        const std::string run_name =
            asked.repeat > 1 ? " (run " + std::to_string(k) + " of " + std::to_string(asked.repeat) + ")" : "";
        if (!result.recorded) {
            std::fprintf(stderr, "timeline: no timeline of %s%s: %s.\n", program.c_str(), run_name.c_str(),
                         result.error.c_str());
            if (!result.err.empty()) {
                std::fprintf(stderr, "It printed on standard error:\n%s", result.err.c_str());
            }
            return 1;
        }
        // A failing program does not stop the command: its record exists, so it is drawn and any
        // further runs still follow.
        if (result.status != 0) {
            std::fprintf(stderr, "timeline: %s ended with status %d%s; the timeline shows it up to there.\n",
                         program.c_str(), result.status, run_name.c_str());
        }
        const std::string title = title_of(program, run_name, result.rec);
        if (asked.svg_file.empty()) {
            std::fputs(timeline::text(result.rec, title).c_str(), stdout);
        } else {
            pictures.push_back(timeline::svg(result.rec, title, result.out));
        }
        print_output(program, run_name, result);
        records.push_back(result.rec);
        titles.push_back(title);
    }
    // If the trace cannot be written, the command ends here and the SVG is not attempted.
    if (!asked.trace_file.empty()) {
        if (!write_file(asked.trace_file, timeline::trace(records, titles))) {
            return 1;
        }
        std::printf("The trace of %s is in %s (it opens in Perfetto's viewer or Chromium's chrome://tracing).\n",
                    program.c_str(), asked.trace_file.c_str());
    }
    if (!asked.svg_file.empty()) {
        if (!write_file(asked.svg_file, stacked_pictures(pictures))) {
            return 1;
        }
        std::printf("The timeline of %s is in %s.\n", program.c_str(), asked.svg_file.c_str());
    }
    return 0;
}
