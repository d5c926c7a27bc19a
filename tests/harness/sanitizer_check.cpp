// Every test executable fails the running test when a program it ran printed
// a sanitizer report that the test did not ask for.
#include <gtest/gtest.h>

#include "program_run.h"

namespace {

void fail_the_test(const std::string& program, const std::string& err)
{
    ADD_FAILURE() << "sanitizer report from " << program << ":\n" << err;
}

const bool installed = [] {
    harness::sanitizer_report_seen = fail_the_test;
    return true;
}();

}  // namespace
