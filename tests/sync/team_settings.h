// The team sizes and processor counts under which the synchronisation
// programs run in the tests.
#pragma once

#include <string>
#include <vector>

#include "program_run.h"

namespace sync_tests {

struct team_setting {
    std::string name;
    harness::run_options options;
    int team = 0;  // the size of a region without num_threads; 0: the runtime's default
};

inline team_setting threads(int team)
{
    team_setting setting{"OMP_NUM_THREADS=" + std::to_string(team), {}, team};
    setting.options.env["OMP_NUM_THREADS"] = std::to_string(team);
    return setting;
}

inline team_setting default_team()
{
    team_setting setting{"OMP_NUM_THREADS unset", {}, 0};
    setting.options.unset_env = {"OMP_NUM_THREADS"};
    return setting;
}

inline team_setting one_processor()
{
    team_setting setting{"one processor", {}, 0};
    setting.options.unset_env = {"OMP_NUM_THREADS"};
    setting.options.cpus = std::vector<int>{0};
    return setting;
}

inline std::vector<team_setting> every_setting()
{
    return {threads(1), threads(4), threads(10), default_team(), one_processor()};
}

}  // namespace sync_tests
