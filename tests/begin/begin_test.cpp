#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"
#include "team_settings.h"

namespace {

struct fixed_output {
    const char* program;
    std::string out;
};

std::string repeated(const std::string& line, int times)
{
    std::string text;
    for (int n = 0; n < times; ++n) {
        text += line;
    }
    return text;
}

TEST(FirstPrograms, PrintTheirFixedOutputUnderEveryTeamSize)
{
    const fixed_output table[] = {
        {"mode_banner", "OpenMP mode!\n"},
        {"mode_banner_serial", "Serial mode (built without OpenMP)!\n"},
        // Nine threads and the main thread: ten whole, identical lines, so the
        // wait lets no thread's line go missing, whatever order they come in.
        {"greet_os_threads", repeated("hello openMP!\n", 10)},
        {"shared_globals_threads", "i=30, j=10, k=20\n"},
        {"local_copies_threads", "i=0, j=10, k=20\n"},
    };
    for (const auto& [name, options, team_size] : harness::team_settings()) {
        for (const auto& expected : table) {
            // Several runs, since the threaded ones could only fail now and then.
            for (int run = 0; run < 5; ++run) {
                const auto result = harness::run_program(expected.program, options);
                EXPECT_EQ(result.out, expected.out) << expected.program << ", " << name;
                EXPECT_EQ(result.err, "") << expected.program << ", " << name;
                EXPECT_EQ(result.status, 0) << expected.program << ", " << name;
            }
        }
    }
}

TEST(FirstPrograms, IgnoreTheirArguments)
{
    harness::run_options options;
    options.args = {"extra", "arguments"};
    EXPECT_EQ(harness::run_program("mode_banner", options).out, "OpenMP mode!\n");
    EXPECT_EQ(harness::run_program("shared_globals_threads", options).out, "i=30, j=10, k=20\n");
}

}  // namespace
