// What a run that was stopped at its time limit showed, and what else the
// machine was doing then. On a busy machine a right but slow run reaches its
// limit: it is judged by the whole results it printed by then, and one that
// printed none could not be judged, which its message says with the load.
#pragma once

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "program_run.h"
#include "wine.h"

namespace harness {

// "load 31.5 28.0 20.1 (1, 5 and 15 minutes) on 13 of 15 processors": the
// load averages of /proc/loadavg, and the processors this test may use of
// those the machine has.
inline std::string machine_load()
{
    std::ifstream averages("/proc/loadavg");
    std::string one, five, fifteen;
    std::string text = averages >> one >> five >> fifteen
                           ? "load " + one + " " + five + " " + fifteen + " (1, 5 and 15 minutes)"
                           : std::string("load not known");
    return text + " on " + std::to_string(runner::own_processor_count()) + " of " +
           std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " processors";
}

// The message for a run stopped at `limit` before it printed a whole result.
inline std::string nothing_shown(std::chrono::milliseconds limit)
{
    return "stopped at its time limit of " + std::to_string(limit.count() / 1000) +
           " s before it printed a single whole result, so nothing could be judged; the machine: " + machine_load();
}

// Whether the machine has had more work over the last minute than this test
// has processors: then a right run can reach its time limit. The processors
// counted are those the test may use (taskset -c 0,1 on fifteen: two), since
// the load that slows it is what shares those; unconfined, they are all.
inline bool machine_busy()
{
    std::ifstream averages("/proc/loadavg");
    double one = 0;
    return averages >> one && one > static_cast<double>(runner::own_processor_count());
}

// What is wrong with a run as far as its time limit goes, or "" when
// nothing is. A run that ended by itself is judged whole. One stopped at its
// limit is judged by the `whole_results` it printed by then (every one of
// which the test holds to its invariant), and needs at least one; it may be
// stopped only under Wine, whose waits are slow, or on a busy machine: on a
// machine with processors to spare, a stop at the limit is a hang.
inline std::string stop_problem(const runner::run_result& result, std::size_t whole_results,
                                std::chrono::milliseconds limit)
{
    if (!result.timed_out) {
        return "";
    }
    if (whole_results == 0) {
        return nothing_shown(limit);
    }
    if (!under_wine() && !machine_busy()) {
        return "stopped at its time limit of " + std::to_string(limit.count() / 1000) +
               " s on a machine that was not busy, so it hung (" + machine_load() + ")";
    }
    return "";
}

// The same for a program whose right output may be nothing at all: a run
// stopped at its limit has then shown what it could, however little.
inline std::string stop_problem_of_quiet(const runner::run_result& result, std::chrono::milliseconds limit)
{
    return stop_problem(result, 1, limit);
}

}  // namespace harness
