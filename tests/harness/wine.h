// Marks a test that cannot pass when the programs run under Wine, for a
// reason of Wine's own. The Windows suite sets COLLECTION_UNDER_WINE=1.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "program_run.h"

namespace harness {

inline bool under_wine()
{
    const char* value = std::getenv("COLLECTION_UNDER_WINE");
    return value != nullptr && std::string(value) == "1";
}

// Wine takes every wait on a Windows semaphore, which libgomp's barriers are
// made of there, to its one server process: a program that opens 100000
// parallel regions runs for minutes instead of about a second. Under Wine such
// a program is stopped at this limit and judged by what it printed by then (a
// few thousand trials), so that it runs there too without tying up the server.
inline constexpr std::chrono::seconds wine_trial_time{5};

// The time limit for one whole run of a program of 100000 trials: minutes on
// a busy machine, or the limit above under Wine.
inline std::chrono::milliseconds trial_run_limit()
{
    return under_wine() ? std::chrono::milliseconds(wine_trial_time)
                        : std::chrono::milliseconds(std::chrono::minutes(5));
}

// What a run printed up to its last line break, when it was stopped at its
// time limit (the line it was printing then is cut); all of it otherwise.
inline std::string whole_lines(const runner::run_result& result)
{
    if (!result.timed_out) {
        return result.out;
    }
    const auto last = result.out.rfind('\n');
    return last == std::string::npos ? std::string() : result.out.substr(0, last + 1);
}

}  // namespace harness

// Skips the test, with the reason, when the programs run under Wine.
#define SKIP_UNDER_WINE(reason)               \
    if (harness::under_wine()) {              \
        GTEST_SKIP() << "Wine: " << (reason); \
    }
