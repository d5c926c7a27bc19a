// The team sizes and processor counts that the tests of the OpenMP programs
// run under: OMP_NUM_THREADS 1, 4 and 10, the runtime's own default, and one
// processor (through CPU affinity, with the runtime's default team size).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "program_run.h"

namespace harness {

struct team_setting {
    std::string name;
    run_options options;
    // The team size of a region without num_threads clause or earlier
    // omp_set_num_threads, where the setting fixes it; with OMP_NUM_THREADS
    // unset on the whole machine it is the runtime's choice.
    std::optional<int> team_size;
};

// Options that fix the runtime's default team size.
inline run_options with_threads(const char* count)
{
    run_options options;
    options.env["OMP_NUM_THREADS"] = count;
    return options;
}

// The runtime's own default team size, which varies from machine to machine.
inline team_setting default_team()
{
    run_options unset;
    unset.unset_env = {"OMP_NUM_THREADS"};
    return {"OMP_NUM_THREADS unset", unset, std::nullopt};
}

// One processor: the runtime's default is then one thread.
inline team_setting one_processor()
{
    team_setting setting = default_team();
    setting.name = "one processor";
    setting.options.cpus = std::vector<int>{one_cpu()};
    setting.team_size = 1;
    return setting;
}

inline std::vector<team_setting> team_settings()
{
    std::vector<team_setting> settings;
    for (int size : {1, 4, 10}) {
        settings.push_back({"OMP_NUM_THREADS=" + std::to_string(size), with_threads(std::to_string(size).c_str()),
                            size});
    }
    settings.push_back(default_team());
    settings.push_back(one_processor());
    return settings;
}

// For the programs whose team size is the runtime's default, also ten threads
// on one processor: a thread can then start long after another has finished
// its block, which is when their races show most.
inline std::vector<team_setting> default_team_settings()
{
    auto settings = team_settings();
    run_options crowded;
    crowded.env["OMP_NUM_THREADS"] = "10";
    crowded.cpus = std::vector<int>{one_cpu()};
    settings.push_back({"ten threads on one processor", crowded, 10});
    return settings;
}

// Runs the program `runs` times under every setting; each run must end with
// status 0 and print nothing to standard error, and its output goes to
// check(setting, result) inside a trace that names the setting and shows it.
template <class Check>
void run_under_every_setting(const std::string& program, int runs, Check check)
{
    for (const auto& setting : team_settings()) {
        for (int run = 0; run < runs; ++run) {
            const auto result = run_program(program, setting.options);
            SCOPED_TRACE(program + ", " + setting.name + ", run " + std::to_string(run + 1) + ":\n" +
                         result.out);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            check(setting, result);
        }
    }
}

}  // namespace harness
