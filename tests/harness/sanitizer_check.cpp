// Compiled once, with the flags of the tests, and linked into every test.
#include "sanitizer_check.h"

#include <gtest/gtest.h>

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

void fail_on_sanitizer_report(const std::string& program, const std::string& err)
{
    if (has_sanitizer_report(err)) {
        ADD_FAILURE() << "sanitizer report from " << program << ":\n" << err;
    }
}

}  // namespace harness
