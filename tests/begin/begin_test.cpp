#include <gtest/gtest.h>

#include <string>

#include "runs.h"
#include "team_settings.h"

namespace {

using harness::repeated;

class FirstPrograms : public harness::program_case_test {};

TEST_P(FirstPrograms, PrintTheirFixedOutputUnderEveryTeamSize)
{
    // Several runs, since the threaded ones could only fail now and then.
    run_repeatedly(5, [&](const auto& result) { EXPECT_EQ(result.out, GetParam().out); });
}

INSTANTIATE_TEST_SUITE_P(EveryTeamSize, FirstPrograms,
                         harness::under_settings({
                             {"mode_banner", "OpenMP mode!\n"},
                             {"mode_banner_serial", "Serial mode (built without OpenMP)!\n"},
                             // Nine threads and the main thread: ten whole, identical lines, so the
                             // wait lets no thread's line go missing, whatever order they come in.
                             {"greet_os_threads", repeated("hello openMP!\n", 10)},
                             {"shared_globals_threads", "i=30, j=10, k=20\n"},
                             {"local_copies_threads", "i=0, j=10, k=20\n"},
                         }),
                         harness::case_name);

TEST(FirstPrograms, IgnoreTheirArguments)
{
    runner::run_options options;
    options.args = {"extra", "arguments"};
    EXPECT_EQ(harness::run_program("mode_banner", options).out, "OpenMP mode!\n");
    EXPECT_EQ(harness::run_program("shared_globals_threads", options).out, "i=30, j=10, k=20\n");
}

}  // namespace
