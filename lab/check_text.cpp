// The terminal's form of a check's result (check_text.h).
#include "check_text.h"

#include <cctype>
#include <cstdlib>

#include "outcome.h"
#include "shown_text.h"

namespace lab {

namespace {

// The separator depends on the text so far, not on the position: {"a", "b"} gives "a; b", and an
// empty list gives "".
std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const auto& part : parts) {
        text += (text.empty() ? "" : "; ") + part;
    }
    return text;
}

// Shows the range of team sizes seen over a series: least 2 and most 4 give "2-4", 4 and 4 give
// "4". A most of 0 means no team was seen, so the least is not looked at.
std::string team_text(const series_result& series)
{
    if (series.most_team == 0) {
        return "none";
    }
    return series.least_team == series.most_team
               ? std::to_string(series.most_team)
               : std::to_string(series.least_team) + "-" + std::to_string(series.most_team);
}

// The branches are in order of precedence: a fault outweighs a failed detector, which outweighs
// missing evidence, and only a result with none of the three reaches the last branch.
// print_closing calls this only once the lab has not failed and the builds are done.
void print_verdict(const check_result& result, std::FILE* out)
{
    std::fprintf(out, "\n%s\n", result.decided.c_str());
    if (!result.faults.empty()) {
        std::fprintf(out, "\nThe fix does not hold: %s.\n", joined(result.faults).c_str());
    } else if (result.only_detector_failed) {
        std::fprintf(out,
                     "\nThe check is not decided: the race detector failed on this file, and the g++ build's runs "
                     "showed nothing wrong (%s).\n",
                     result.first_build_tally.c_str());
    } else if (!result.missing.empty()) {
        std::fprintf(out,
                     "\nThe check is not decided: %s. Nothing went wrong, but nothing was shown that could decide: "
                     "%s.\nRun it again when the machine is quieter, or give each build more time, for example\n"
                     "    %s\n",
                     joined(result.missing).c_str(), result.machine.c_str(), result.again.c_str());
    } else {
        std::fprintf(out,
                     "\nThe fix holds (%s): the detector reported nothing, and both builds ran with teams of more "
                     "than one thread.\n",
                     result.finished.c_str());
        // A failure to keep the file is added to the good verdict and does not change it.
        if (!result.keep_failure.empty()) {
            std::fprintf(out, "but the lab could not keep it: %s\n", result.keep_failure.c_str());
        }
    }
}

}  // namespace

std::string seconds_text(double seconds)
{
    char text[32];
    // %g drops trailing zeros, so 10.0 gives "10 s" and 2.5 gives "2.5 s". It prints six
    // significant digits at most, so even an extreme value fits the 32 bytes.
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

void print_opening(const check_result& result, std::FILE* out)
{
    if (!result.sandbox_note.empty()) {
        std::fprintf(out,
                     "Note: no sandbox can be made here (%s), so the file runs with your own rights; "
                     "bubblewrap makes one.\n",
                     result.sandbox_note.c_str());
    }
    // When the lab itself failed, print_closing prints that failure instead, and naming the check
    // here would announce one that did not run.
    if (result.lab_failure.empty()) {
        std::fprintf(out, "Checking %s: right when %s.\n", printable_name(result.file).c_str(),
                     result.judged_by.c_str());
    }
    // Output to a pipe or a file is buffered in blocks; without the flush, a reader would not see
    // this line while the slow steps run.
    std::fflush(out);
}

void print_note(const std::string& note, std::FILE* out)
{
    std::fprintf(out, "%s\n", note.c_str());
    std::fflush(out);
}

void print_building(std::FILE* out)
{
    std::fprintf(out, "Building it with g++ (libgomp) and with clang++ (libomp, ThreadSanitizer, Archer) ...\n");
    std::fflush(out);
}

void print_table_head(const check_result& result, std::FILE* out)
{
    std::fprintf(out, "Running each build up to %s at each team size, for at most %s each:\n\n",
                 judging::times_text(result.repeat).c_str(), seconds_text(result.budget).c_str());
    // These column widths are repeated in print_row's format, so change both together or the heads
    // no longer stand over their values.
    std::fprintf(out, "%-22s %7s  %6s  %12s  %5s  %6s  %11s  %7s  %4s\n", "build", "threads", "right", "right so far",
                 "raced", "broken", "not decided", "reports", "team");
    std::fflush(out);
}

void print_row(const series_result& series, std::FILE* out)
{
    // The share is joined first so that it pads as one column: 7 right of 10 runs gives "7/10" in
    // six places. The temporary strings live until the call ends, which keeps their c_str()
    // pointers valid. A schedule follows the last column and has no head of its own.
    std::fprintf(out, "%-22s %7d  %6s  %12d  %5d  %6d  %11d  %7s  %4s%s%s\n", series.build.c_str(), series.threads,
                 (std::to_string(series.right) + "/" + std::to_string(series.runs)).c_str(), series.right_so_far,
                 series.raced, series.broken, series.not_decided,
                 series.detector ? std::to_string(series.reports).c_str() : "-", team_text(series).c_str(),
                 series.schedule.empty() ? "" : "  OMP_SCHEDULE=", series.schedule.c_str());
    std::fflush(out);
}

// Takes one of three exits: the lab's failure alone, the failed builds' messages alone, or the
// legend, details and verdict. The lab's failure is tested first, so it hides whatever the builds
// say.
void print_closing(const check_result& result, std::FILE* out)
{
    if (!result.lab_failure.empty()) {
        std::fprintf(out, "%s\n", result.lab_failure.c_str());
        return;
    }
    if (!result.built) {
        for (const auto& failed : result.build_failures) {
            std::fprintf(out, "%s does not build (%s):\n%s\n\n", printable_name(result.file).c_str(),
                         failed.build.c_str(), failed.message.c_str());
        }
        return;
    }
    std::fprintf(
        out, "\n(right so far: stopped at the time limit, every result printed until then right; raced: a wrong "
             "result;\n broken: a crash, a status other than 0, no result at its end, or a hang; not decided: "
             "stopped, or ended by\n the detector's report, before its first result, or the detector itself failed; "
             "team: the threads that\n entered its regions, as the system showed them.)\n");
    for (const auto& detail : result.details) {
        // Details go out as they are: a percent sign in them is not read as a format, and no line
        // break is added.
        std::fputs(detail.c_str(), out);
    }
    print_verdict(result, out);
    std::fflush(out);
}

void print_terminal(const check_result& result, std::FILE* out)
{
    print_opening(result, out);
    if (!result.lab_failure.empty()) {
        print_closing(result, out);
        return;
    }
    for (const auto& note : result.notes) {
        print_note(note, out);
    }
    // Said even when the builds failed, since print_closing then explains what came of them;
    // print_progress says it only once they are done.
    print_building(out);
    if (result.built) {
        print_table_head(result, out);
        for (const auto& series : result.series) {
            print_row(series, out);
        }
    }
    print_closing(result, out);
}

namespace {

// Runs a printer on a stream in memory, so that the text for a page comes from the same code as
// the terminal's. Returns "" when the stream cannot be opened.
std::string printed(const check_result& result, void (*print)(const check_result&, std::FILE*))
{
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&bytes, &size);
    if (out == nullptr) {
        return "";
    }
    print(result, out);
    // Closing comes before reading: it writes out what is buffered and sets bytes and size to
    // their final values. The buffer outlives the stream and is ours to free.
    std::fclose(out);
    std::string text(bytes, size);
    std::free(bytes);
    return text;
}

void print_progress(const check_result& result, std::FILE* out)
{
    print_opening(result, out);
    for (const auto& note : result.notes) {
        print_note(note, out);
    }
    // A result still waiting or building shows only its opening and notes.
    if (result.built) {
        print_building(out);
        print_table_head(result, out);
        for (const auto& series : result.series) {
            print_row(series, out);
        }
    }
}

}  // namespace

std::string terminal_text(const check_result& result)
{
    return printed(result, print_terminal);
}

std::string progress_text(const check_result& result)
{
    return printed(result, print_progress);
}

}  // namespace lab
