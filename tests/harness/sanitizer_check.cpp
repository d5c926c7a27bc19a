// Compiled once, with the flags of the tests, and linked into every test.
#include "sanitizer_check.h"

#include <gtest/gtest.h>

#include <sstream>

namespace harness {

bool has_sanitizer_report(const std::string& err)
{
    for (const char* marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                               "ERROR: ThreadSanitizer", "runtime error:"}) {
        if (err.find(marker) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool only_reports_on_runtime_memory(const std::string& err)
{
    const std::string report = "WARNING: ThreadSanitizer: data race";
    if (err.find(report) == std::string::npos || err.find("ERROR: ") != std::string::npos ||
        err.find("runtime error:") != std::string::npos) {
        return false;
    }
    // Every report's location must be a block that libomp allocated: the
    // allocation's first frame past the allocator itself is in libomp.
    std::istringstream lines(err);
    int reports = 0, on_runtime_memory = 0;
    bool in_location = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(report) != std::string::npos) {
            ++reports;
        } else if (line.find("Location is heap block") != std::string::npos) {
            in_location = true;
        } else if (in_location && line.find("#0 ") != std::string::npos) {
            continue;
        } else if (in_location) {
            on_runtime_memory += line.find("#1 ") != std::string::npos && line.find("(libomp.so") != std::string::npos;
            in_location = false;
        }
    }
    return reports > 0 && on_runtime_memory == reports;
}

void fail_on_sanitizer_report(const std::string& program, const std::string& err)
{
    if (has_sanitizer_report(err)) {
        ADD_FAILURE() << "sanitizer report from " << program << ":\n" << err;
    }
}

}  // namespace harness
