// The extra series of schedules that put conflicting iterations on
// different threads, and the line that says which part decided (schedules.h).
#include "schedules.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace lab {

// Sets the OMP_SCHEDULE of a run and builds the phrases that tell a learner which schedule applied
// and what decided the check. The functions keep no state between calls and print nothing; the
// texts go back to the caller. decided_line takes the counts of the usual and the extra series,
// and where_seen, runs_of and extra_series turn them into the words in its brackets.
void set_schedule(runner::run_options& settings, const char* schedule)
{
    // Unset, libgomp would run schedule(runtime) loops as dynamic,1 and libomp
    // as static: the usual series run both as a loop without the clause runs.
    settings.env["OMP_SCHEDULE"] = schedule != nullptr ? schedule : "static";
}

std::string schedule_text(const char* schedule)
{
    return schedule == nullptr ? "" : std::string(", OMP_SCHEDULE=") + schedule;
}

// A schedule(runtime) directive ends the scan at once; otherwise the last clause found is the one
// shown. schedule must not be null, since it goes straight into a std::string.
std::string loop_schedule(const std::string& source, const char* schedule)
{
    // Only the directives count, not a comment that names a clause.
    std::string clause;
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("schedule(");
        if (line.find("#pragma") != std::string::npos && at != std::string::npos) {
            // Runs from the keyword through the next ')', as in schedule(static, 4). With no ')'
            // on the line, npos + 1 wraps to 0 and the count to a huge value, so substr takes the
            // rest of the line.
            clause = line.substr(at, line.find(')', at) + 1 - at);
            if (clause == "schedule(runtime)") {
                return schedule;
            }
        }
    }
    return std::string(schedule) + " (not read: the loop has " + (clause.empty() ? "no schedule clause" : clause) + ")";
}

namespace {

std::string runs_of(int count)
{
    return std::to_string(count) + (count == 1 ? " run" : " runs");
}

std::string extra_series(const exercise& entry)
{
    std::string text;
    std::vector<std::string> seen;
    for (const auto& extra : entry.schedules) {
        const std::string one = extra.schedule;
        // Compared as text: entries static,1, static,1 and dynamic,1 give "static,1 or dynamic,1",
        // in the table's order.
        if (std::find(seen.begin(), seen.end(), one) == seen.end()) {
            seen.push_back(one);
            text += (text.empty() ? "" : " or ") + one;
        }
    }
    return "with OMP_SCHEDULE=" + text;
}

// "3 runs, and 2 with OMP_SCHEDULE=static,1"
std::string where_seen(const exercise& entry, int usual, int more)
{
    std::string where;
    if (usual > 0) {
        where = runs_of(usual) + " at the usual team sizes";
    }
    // Counts 3 and 2 give "3 runs at the usual team sizes, and 2 with OMP_SCHEDULE=..."; 0 and 1
    // give "1 run with OMP_SCHEDULE=...".
    if (more > 0) {
        where += (where.empty() ? runs_of(more) + " " : ", and " + std::to_string(more) + " ") + extra_series(entry);
    }
    return where;
}

}  // namespace

std::string decided_line(const exercise& entry, const part_found& usual, const part_found& more)
{
    std::vector<std::string> parts;
    // The sum is tested first because where_seen returns an empty text for two zeros, which would
    // leave empty brackets.
    if (usual.reports + more.reports > 0) {
        parts.push_back("the detector (" + where_seen(entry, usual.reports, more.reports) + ")");
    }
    if (usual.wrong + more.wrong > 0) {
        parts.push_back("the output (" + where_seen(entry, usual.wrong, more.wrong) + ")");
    }
    if (usual.hung + more.hung > 0) {
        parts.push_back("the threads seen from outside (runs that hang: " + where_seen(entry, usual.hung, more.hung) +
                        ")");
    }
    if (parts.empty()) {
        std::string line = std::string("What decides this exercise: ") +
                           (entry.decided_by == decider::detector ? "the detector"
                            : entry.decided_by == decider::output ? "the output"
                                                                  : "the detector and the output, each on its own");
        if (entry.decided_by == decider::output) {
            line += " (the detector cannot see this kind of race)";
        }
        // Without this test, an exercise with no extra series would get a bare "OMP_SCHEDULE=".
        if (!entry.schedules.empty()) {
            line += ", in the runs " + extra_series(entry) + " too";
        }
        return line + ".";
    }
    std::string line = "Decided by: " + parts[0];
    // Three parts join as "A, B and C", two as "A and B".
    for (std::size_t n = 1; n < parts.size(); ++n) {
        line += (n + 1 == parts.size() ? " and " : ", ") + parts[n];
    }
    return line + ".";
}

std::string detector_failed_text(const std::string& first_line)
{
    return "The race detector failed on this file: not decided. Its first line:\n  " + first_line +
           "\nThis is a fault of the detector (ThreadSanitizer with Archer), not of your file; the verdict "
           "below stands on the g++ build's output alone.";
}

}  // namespace lab
