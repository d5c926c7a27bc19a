// The team sizes and processor counts that the tests of the OpenMP programs
// run under: OMP_NUM_THREADS 1, 4 and 10, the runtime's own default, and one
// processor (through CPU affinity, with the runtime's default team size);
// and the tables that cross programs with them, one named case per pair.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "runs.h"

namespace harness {

struct team_setting {
    std::string name;
    runner::run_options options;
    // The team size of a region without num_threads clause or earlier
    // omp_set_num_threads, where the setting fixes it; with OMP_NUM_THREADS
    // unset on the whole machine it is the runtime's choice.
    std::optional<int> team_size;
};

// Options that fix the runtime's default team size.
inline runner::run_options with_threads(const char* count)
{
    runner::run_options options;
    options.env["OMP_NUM_THREADS"] = count;
    return options;
}

// The runtime's own default team size, which varies from machine to machine.
inline team_setting default_team()
{
    runner::run_options unset;
    unset.unset_env = {"OMP_NUM_THREADS"};
    return {"OMP_NUM_THREADS unset", unset, std::nullopt};
}

// One processor: the runtime's default is then one thread.
inline team_setting one_processor()
{
    team_setting setting = default_team();
    setting.name = "one processor";
    setting.options.cpus = std::vector<int>{harness::one_cpu()};
    setting.team_size = 1;
    return setting;
}

// OMP_NUM_THREADS=size.
inline team_setting threads(int size)
{
    return {"OMP_NUM_THREADS=" + std::to_string(size), with_threads(std::to_string(size).c_str()), size};
}

// OMP_NUM_THREADS at each of the sizes, then unset: the teams of a test that
// needs no crowded processor.
inline std::vector<team_setting> teams_of(std::initializer_list<int> sizes)
{
    std::vector<team_setting> settings;
    for (int size : sizes) {
        settings.push_back(threads(size));
    }
    settings.push_back(default_team());
    return settings;
}

inline std::vector<team_setting> team_settings()
{
    auto settings = teams_of({1, 4, 10});
    settings.push_back(one_processor());
    return settings;
}

// For the programs whose team size is the runtime's default, also ten threads
// on one processor: a thread can then start long after another has finished
// its block, which is when their races show most.
inline std::vector<team_setting> default_team_settings()
{
    auto settings = team_settings();
    runner::run_options crowded;
    crowded.env["OMP_NUM_THREADS"] = "10";
    crowded.cpus = std::vector<int>{harness::one_cpu()};
    settings.push_back({"ten threads on one processor", crowded, 10});
    return settings;
}

// The line `times` times over: the fixed output of a program whose threads
// all print the same line.
inline std::string repeated(const std::string& line, int times)
{
    std::string text;
    for (int n = 0; n < times; ++n) {
        text += line;
    }
    return text;
}

// One case of a table of programs crossed with team settings: the program,
// the text it must print where the table gives one, and the setting.
struct program_case {
    std::string program;
    std::string out;
    team_setting setting;
};

// What GoogleTest shows of a case that failed.
inline void PrintTo(const program_case& test, std::ostream* os)
{
    *os << test.program << ", " << test.setting.name;
}

// A program of a table, with the text it must print, where it has one.
struct program_row {
    std::string program;
    std::string out = {};
};

// Every row under every setting: the cases of INSTANTIATE_TEST_SUITE_P, named by case_name.
inline auto under_settings(const std::vector<program_row>& rows,
                           const std::vector<team_setting>& settings = team_settings())
{
    std::vector<program_case> cases;
    for (const auto& row : rows) {
        for (const auto& setting : settings) {
            cases.push_back({row.program, row.out, setting});
        }
    }
    return testing::ValuesIn(cases);
}

// "<program>_<setting>", in the letters, digits and underscores of a test name:
// guarded_sum_2_OMP_NUM_THREADS_4, loop_pair_3_one_processor.
inline std::string case_name(const testing::TestParamInfo<program_case>& info)
{
    return identifier(info.param.program + "_" + info.param.setting.name);
}

// A test of one program under one setting (the case, GetParam()).
class program_case_test : public testing::TestWithParam<program_case> {
protected:
    // Runs the case's program `runs` times under its setting; each run must
    // end with status 0 and print nothing to standard error, and its output
    // goes to check(result) inside a trace that numbers the run and shows it.
    template <class Check>
    void run_repeatedly(int runs, Check check)
    {
        const auto& test = GetParam();
        for (int run = 0; run < runs; ++run) {
            const auto result = harness::run_program(test.program, test.setting.options);
            SCOPED_TRACE("run " + std::to_string(run + 1) + ":\n" + result.out);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            check(result);
        }
    }
};

}  // namespace harness
