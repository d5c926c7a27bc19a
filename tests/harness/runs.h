// How a test runs a program: through the runner (support/runner), watched.
// A run made here fails the running test when the program's standard error
// holds a sanitizer report; a test that is there to provoke one calls the
// bare runner::run_program instead.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "program_run.h"
#include "sanitizer_check.h"
#include "wait_policy.h"
#include "wine.h"

namespace harness {

// The run's options with the wait of its OpenMP threads chosen for the
// machine as it is now (support/wait_policy), as the tour and the lab choose
// it: a program of 100000 regions then ends on a busy machine too. The team
// is the run's OMP_NUM_THREADS, or one thread per processor it may use. A
// test that sets a wait itself keeps it; under Wine every wait is the
// wineserver's, so nothing is added.
inline runner::run_options with_wait_policy(const std::string& name, runner::run_options options)
{
    // The tour and the lab choose for each run they make themselves.
    if (name == "tour" || name == "lab") {
        return options;
    }
    for (const char* name : {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "KMP_BLOCKTIME", "KMP_LIBRARY"}) {
        if (options.env.count(name) > 0) {
            return options;
        }
    }
    if (under_wine()) {
        return options;
    }
    const int own =
        options.cpus && !options.cpus->empty() ? static_cast<int>(options.cpus->size()) : runner::own_processor_count();
    const auto team = options.env.find("OMP_NUM_THREADS");
    const int threads = team != options.env.end() ? std::atoi(team->second.c_str()) : own;
    // One reading: a test's runs are many and short.
    for (const auto& wait : wait_policy::for_run(threads > 0 ? threads : own, own, 1)) {
        options.env[wait.name] = wait.value;
    }
    return options;
}

// Runs the program to its end, as runner::run_program does, and fails the
// running test on a sanitizer report. A run whose only reports are on the
// OpenMP runtime's own memory (sanitizer_check.h) is run again, a few times
// at most, each noted on the test's standard error.
inline runner::run_result run_program(const std::string& name, const runner::run_options& options = {})
{
    runner::run_result result = runner::run_program(name, with_wait_policy(name, options));
    for (int again = 0; again < 3 && only_reports_on_runtime_memory(result.err); ++again) {
        std::fprintf(stderr, "harness: %s: a report on the OpenMP runtime's own task memory; run again\n",
                     name.c_str());
        result = runner::run_program(name, with_wait_policy(name, options));
    }
    fail_on_sanitizer_report(name, result.err);
    return result;
}

// A child that the test talks to while it runs, watched when it finishes.
class child : public runner::child {
public:
    child(const std::string& name, const runner::run_options& options)
        : runner::child(name, with_wait_policy(name, options)), name_(name)
    {
    }

    runner::run_result finish(std::chrono::milliseconds limit)
    {
        runner::run_result result = runner::child::finish(limit);
        fail_on_sanitizer_report(name_, result.err);
        return result;
    }

private:
    std::string name_;
};

// One processor that this test may run on, for a child that must have only
// one. Each test process picks its own at random among its processors, so
// that tests run side by side do not all crowd onto the same one.
inline int one_cpu()
{
    static const unsigned pick = std::random_device{}();
    const std::vector<int> cpus = runner::own_processors();
    return cpus.empty() ? 0 : cpus[pick % cpus.size()];
}

}  // namespace harness
