// Every program whose facts file gives an expected output ("expected:"),
// run under every team setting: it prints exactly that, on every run. The
// table is written by the build from the facts files
// (cmake/program_facts.cmake), so a program joins it with its facts alone.
#include <gtest/gtest.h>

#include <vector>

#include "runs.h"
#include "team_settings.h"

namespace {

const std::vector<harness::program_row>& expected_outputs()
{
    static const std::vector<harness::program_row> table = {
#include "expected_outputs.inc"
    };
    return table;
}

class ExpectedOutput : public harness::program_case_test {};

TEST_P(ExpectedOutput, IsWhatTheProgramPrintsUnderEveryTeamSize)
{
    // Several runs, since the threaded ones could only fail now and then.
    run_repeatedly(5, [&](const auto& result) { EXPECT_EQ(result.out, GetParam().out); });
}

INSTANTIATE_TEST_SUITE_P(EveryTeamSize, ExpectedOutput, harness::under_settings(expected_outputs()),
                         harness::case_name);

}  // namespace
