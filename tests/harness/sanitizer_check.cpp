// Every test executable fails the running test when a program it ran printed
// a sanitizer report that the test did not ask for: it watches every run that
// the runner finishes.
#include "sanitizer_check.h"

#include <gtest/gtest.h>

#include "program_run.h"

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

}  // namespace harness

namespace {

void fail_on_report(const std::string& program, const runner::run_options& options, const std::string& err)
{
    if (!options.sanitizer_report_expected && harness::has_sanitizer_report(err)) {
        ADD_FAILURE() << "sanitizer report from " << program << ":\n" << err;
    }
}

const bool installed = [] {
    runner::run_watcher = fail_on_report;
    return true;
}();

}  // namespace
