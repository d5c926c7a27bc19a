// How OpenMP threads are told to wait, for the machine a run finds: a table
// of loads, processor counts and teams, each with the policy it gets.
#include <gtest/gtest.h>

#include <cstdlib>

#include "case_name.h"
#include "wait_policy.h"

namespace {

using harness::PrintTo;

using wait_policy::machine;
using wait_policy::policy;

struct load_case {
    const char* name;
    machine found;
    int team;
    policy expected;
};

class WaitPolicyChoice : public ::testing::TestWithParam<load_case> {};

TEST_P(WaitPolicyChoice, FitsTheLoadAgainstTheProcessorsTheRunMayUse)
{
    const auto& row = GetParam();
    EXPECT_EQ(wait_policy::choose(row.found, row.team), row.expected);
}

// {others ready to run, processors online, processors the run may use}
INSTANTIATE_TEST_SUITE_P(
    Machines, WaitPolicyChoice,
    ::testing::Values(load_case{"quiet_machine_whole_team", {0, 15, 15}, 15, policy::runtime_default},
                      load_case{"quiet_two_processors", {0, 2, 2}, 2, policy::runtime_default},
                      // A reading that caught one task between two jobs of a build.
                      load_case{"half_a_task_of_slack", {0.5, 15, 15}, 15, policy::runtime_default},
                      load_case{"small_team_beside_a_build", {6, 15, 15}, 4, policy::runtime_default},
                      load_case{"one_other_task_under_a_full_team", {1, 15, 15}, 15, policy::runtime_default},
                      load_case{"others_fill_less_than_half", {7, 15, 15}, 15, policy::runtime_default},
                      load_case{"others_fill_half", {8, 15, 15}, 15, policy::passive},
                      load_case{"others_fill_them_all", {15, 15, 15}, 15, policy::passive},
                      load_case{"two_busy_loops_per_processor", {30, 15, 15}, 15, policy::passive},
                      load_case{"busy_team_of_eight", {35, 15, 15}, 8, policy::passive},
                      // Measured: a team of 2 or 4 still spins faster than it wakes there.
                      load_case{"busy_team_of_four", {35, 15, 15}, 4, policy::runtime_default},
                      load_case{"busy_team_of_two", {30, 15, 15}, 2, policy::runtime_default},
                      // libgomp spins less by itself when its team outnumbers the processors.
                      load_case{"the_team_alone_is_larger_than_the_processors", {0, 2, 2}, 10, policy::runtime_default},
                      load_case{"two_processors_one_other_test", {1, 2, 2}, 2, policy::passive},
                      // Confined to 2 of 16 processors, the run meets an eighth of the others.
                      load_case{"confined_beside_a_quarter_load", {4, 16, 2}, 2, policy::runtime_default},
                      load_case{"confined_beside_a_half_load", {8, 16, 2}, 2, policy::passive},
                      load_case{"confined_run_quiet", {0, 16, 2}, 2, policy::runtime_default},
                      // Where the system does not say (Windows), nothing is changed.
                      load_case{"load_not_known", {-1, 15, 15}, 15, policy::runtime_default},
                      load_case{"no_team_known", {30, 15, 15}, 0, policy::runtime_default}),
    harness::row_name);

TEST(WaitPolicySettings, EachPolicyTellsBothRuntimes)
{
    EXPECT_TRUE(wait_policy::settings_of(policy::runtime_default).empty());
    // OMP_WAIT_POLICY is the standard's, read by libgomp and libomp alike.
    const std::vector<wait_policy::setting> passive = {{"OMP_WAIT_POLICY", "passive"}};
    EXPECT_EQ(wait_policy::settings_of(policy::passive), passive);
}

TEST(WaitPolicySettings, TheUsersOwnSettingWins)
{
    ASSERT_EQ(setenv("GOMP_SPINCOUNT", "5", 1), 0);
    EXPECT_TRUE(wait_policy::set_by_environment());
    EXPECT_TRUE(wait_policy::for_run(64, 1).empty());
    unsetenv("GOMP_SPINCOUNT");
}

TEST(WaitPolicyMachine, ReadsTheSystem)
{
    const machine found = wait_policy::this_machine(3, 1);
    EXPECT_EQ(found.own, 3);
    EXPECT_GE(found.online, 3);
    EXPECT_GE(found.others, 0);
}

}  // namespace
