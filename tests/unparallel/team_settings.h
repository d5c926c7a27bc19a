// The team sizes and processor counts that the programs of this subsystem
// are run under: every fixed output and every invariant must hold in each.
#pragma once

#include <string>
#include <vector>

#include "program_run.h"

namespace unparallel {

struct team_setting {
    std::string name;
    harness::run_options options;
};

inline harness::run_options with_threads(const char* count)
{
    harness::run_options options;
    options.env["OMP_NUM_THREADS"] = count;
    return options;
}

inline std::vector<team_setting> team_settings()
{
    harness::run_options unset;
    unset.unset_env = {"OMP_NUM_THREADS"};
    harness::run_options one_processor = unset;
    one_processor.cpus = std::vector<int>{0};
    return {{"OMP_NUM_THREADS=1", with_threads("1")},
            {"OMP_NUM_THREADS=4", with_threads("4")},
            {"OMP_NUM_THREADS=10", with_threads("10")},
            {"OMP_NUM_THREADS unset", unset},
            {"one processor", one_processor}};
}

// For the programs whose team size is the runtime's default, also ten threads
// on one processor: a thread can then start long after another has finished
// its block, which is when their races show most.
inline std::vector<team_setting> default_team_settings()
{
    auto settings = team_settings();
    harness::run_options crowded = with_threads("10");
    crowded.cpus = std::vector<int>{0};
    settings.push_back({"ten threads on one processor", crowded});
    return settings;
}

}  // namespace unparallel
