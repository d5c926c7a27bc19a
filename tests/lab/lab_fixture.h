// What the lab's tests share: a root of their own to start and check
// exercises in, and the lab run in it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "machine_load.h"
#include "runs.h"
#include "scratch.h"
#include "wine.h"

// Why a check of a right fix that the lab could not decide is skipped, or ""
// when it must not be: on a busy machine the runs of a slow exercise (the
// 100000-trial searches give each run a minute) may not end in their time,
// and the lab then says so honestly with status 3. That is neither a pass
// nor a failure; on a machine with processors to spare it is a failure.
inline std::string undecided_on_a_busy_machine(const runner::run_result& checked)
{
    if (checked.status != 3 || checked.out.find("The check is not decided") == std::string::npos ||
        !harness::machine_busy()) {
        return "";
    }
    const auto at = checked.out.find("The check is not decided");
    return checked.out.substr(at, checked.out.find('\n', at) - at) + " (" + harness::machine_load() + ")";
}

class lab_fixture : public testing::Test {
protected:
    explicit lab_fixture(const char* root_name) : root_{root_name} {}

    void SetUp() override
    {
        if (harness::under_wine()) {
            GTEST_SKIP() << "the lab runs on this machine only; the Windows build has no lab";
        }
    }

    runner::run_result lab(std::vector<std::string> args)
    {
        runner::run_options options;
        options.args = std::move(args);
        options.env["LAB_ROOT"] = root_.path().string();
        options.timeout = std::chrono::minutes(3);
        // The lab is a tool of our own: it prints UTF-8 under every build, also
        // where the programs print Shift_JIS, so its bytes are taken as they are.
        options.raw = true;
        return harness::run_program("lab", options);
    }

    std::filesystem::path learner_file(const std::string& name) const
    {
        return root_.path() / "lab" / name / (name + ".cpp");
    }

    harness::scratch_dir root_;
};
