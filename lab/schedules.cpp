#include "schedules.h"

#include <vector>

namespace lab {

void set_schedule(runner::run_options& settings, const char* schedule)
{
    if (schedule != nullptr) {
        settings.env["OMP_SCHEDULE"] = schedule;
    } else {
        settings.unset_env.push_back("OMP_SCHEDULE");
    }
}

std::string schedule_text(const char* schedule)
{
    return schedule == nullptr ? "" : std::string(", OMP_SCHEDULE=") + schedule;
}

namespace {

std::string runs_of(int count)
{
    return std::to_string(count) + (count == 1 ? " run" : " runs");
}

std::string extra_series(const exercise& entry)
{
    std::string text;
    for (const auto& extra : entry.schedules) {
        text += (text.empty() ? "" : ", ") + std::string(extra.schedule) + " at " + std::to_string(extra.team);
    }
    return "the runs with OMP_SCHEDULE " + text;
}

}  // namespace

std::string decided_line(const exercise& entry, const part_found& usual, const part_found& more)
{
    std::vector<std::string> parts;
    if (usual.reports + more.reports > 0) {
        std::string where;
        if (usual.reports > 0) {
            where = "in " + runs_of(usual.reports) + " at the usual team sizes";
        }
        if (more.reports > 0) {
            where += (where.empty() ? "in " : ", and in ") + runs_of(more.reports) + " of " + extra_series(entry);
        }
        parts.push_back("the detector (" + where + ")");
    }
    if (usual.wrong + more.wrong > 0) {
        std::string where;
        if (usual.wrong > 0) {
            where = runs_of(usual.wrong) + " at the usual team sizes";
        }
        if (more.wrong > 0) {
            where += (where.empty() ? "" : ", and ") + runs_of(more.wrong) + " of " + extra_series(entry);
        }
        parts.push_back("the output (" + where + ")");
    }
    if (parts.empty()) {
        std::string line = std::string("What decides this exercise: ") +
                           (entry.decided_by == decider::detector ? "the detector"
                            : entry.decided_by == decider::output ? "the output"
                                                                  : "the detector and the output, each on its own");
        if (entry.decided_by == decider::output) {
            line += " (the detector cannot see this kind of race)";
        }
        if (!entry.schedules.empty()) {
            line += ", with " + extra_series(entry);
        }
        return line + ".";
    }
    return "Decided by: " + parts[0] + (parts.size() > 1 ? " and " + parts[1] : "") + ".";
}

std::string detector_failed_text(const std::string& first_line)
{
    return "The race detector failed on this file: not decided. Its first line:\n  " + first_line +
           "\nThis is a fault of the detector (ThreadSanitizer with Archer), not of your file; the verdict "
           "below stands on the g++ build's output alone.";
}

}  // namespace lab
