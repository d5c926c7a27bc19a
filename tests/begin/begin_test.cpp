#include <gtest/gtest.h>

#include "runs.h"
#include "team_settings.h"

namespace {

// Their fixed outputs under every team size are in their facts files, which
// tests/tour/expected_output_test.cpp reads.
TEST(FirstPrograms, IgnoreTheirArguments)
{
    runner::run_options options;
    options.args = {"extra", "arguments"};
    EXPECT_EQ(harness::run_program("mode_banner", options).out, "OpenMP mode!\n");
    EXPECT_EQ(harness::run_program("shared_globals_threads", options).out, "i=30, j=10, k=20\n");
}

}  // namespace
