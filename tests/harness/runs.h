// How a test runs a program: through the runner (support/runner), watched.
// A run made here fails the running test when the program's standard error
// holds a sanitizer report; a test that is there to provoke one calls the
// bare runner::run_program instead.
#pragma once

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "program_run.h"
#include "sanitizer_check.h"

namespace harness {

// Runs the program to its end, as runner::run_program does, and fails the
// running test on a sanitizer report.
inline runner::run_result run_program(const std::string& name, const runner::run_options& options = {})
{
    runner::run_result result = runner::run_program(name, options);
    fail_on_sanitizer_report(name, result.err);
    return result;
}

// A child that the test talks to while it runs, watched when it finishes.
class child : public runner::child {
public:
    child(const std::string& name, const runner::run_options& options) : runner::child(name, options), name_(name) {}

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
