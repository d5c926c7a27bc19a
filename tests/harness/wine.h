// Marks a test that cannot pass when the programs run under Wine, for a
// reason of Wine's own. The Windows suite sets COLLECTION_UNDER_WINE=1.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace harness {

inline bool under_wine()
{
    const char* value = std::getenv("COLLECTION_UNDER_WINE");
    return value != nullptr && std::string(value) == "1";
}

// Wine takes every wait on a Windows semaphore, which libgomp's barriers are
// made of there, to its one server process: a program that opens 100000
// parallel regions runs for minutes instead of about a second, beyond every
// time limit, and ties up the server for all the other tests.
inline constexpr const char* wine_region_cost =
    "under Wine, 100000 parallel regions take minutes: each barrier wait is a round trip to the wineserver";

}  // namespace harness

// Skips the test, with the reason, when the programs run under Wine.
#define SKIP_UNDER_WINE(reason)                                  \
    if (harness::under_wine()) {                                 \
        GTEST_SKIP() << "Wine: " << (reason);                    \
    }
