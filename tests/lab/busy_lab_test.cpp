// The lab on a busy machine: beside one busy loop per processor, which the
// test starts and ends itself, the lab checks its exercises as they come and
// a few fixes kept as fixtures. However slow the runs get, no right fix is
// refused, no wrong fix passes, and only a right fix may be "not decided".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "runs.h"
#include "scratch.h"
#include "wine.h"

namespace {

using harness::PrintTo;

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

const std::string source_dir = COLLECTION_SOURCE_DIR;

// One thread per processor of this test, spinning until the test ends.
class busy_loops {
public:
    busy_loops()
    {
        for (int n = 0; n < runner::own_processor_count(); ++n) {
            loops_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {}
            });
        }
    }
    ~busy_loops()
    {
        stop_.store(true);
        for (auto& loop : loops_) {
            loop.join();
        }
    }
    busy_loops(const busy_loops&) = delete;
    busy_loops& operator=(const busy_loops&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> loops_;
};

struct busy_case {
    const char* name;
    const char* exercise;
    const char* file;            // from the top of the tree; nullptr: the exercise as it comes
    bool right;                  // a right fix: holds, or is not decided; else it must not hold
    const char* said = nullptr;  // a wrong fix's reason, when it must be this one
};

class BusyLab : public testing::TestWithParam<busy_case> {
protected:
    void SetUp() override
    {
        if (harness::under_wine()) {
            GTEST_SKIP() << "the lab runs on this machine only; the Windows build has no lab";
        }
    }
    harness::scratch_dir root_{"busy-lab-test"};
};

TEST_P(BusyLab, VerdictStaysTrue)
{
    const auto& row = GetParam();
    const std::string file =
        row.file != nullptr ? source_dir + "/" + row.file : source_dir + "/lab/exercises/" + row.exercise + ".cpp";
    runner::run_options options;
    options.args = {"check", row.exercise, "--file", file, "--threads", "4", "--repeat", "3", "--budget", "2"};
    options.env["LAB_ROOT"] = root_.path().string();
    options.timeout = std::chrono::minutes(10);
    runner::run_result checked;
    {
        busy_loops busy;
        checked = harness::run_program("lab", options);
    }
    const std::string shown = checked.out + checked.err;
    if (row.right) {
        EXPECT_TRUE(checked.status == 0 || checked.status == 3) << shown;
        EXPECT_THAT(checked.out, Not(HasSubstr("The fix does not hold"))) << shown;
        if (checked.status == 3) {
            EXPECT_THAT(checked.out, HasSubstr("The check is not decided")) << shown;
            EXPECT_THAT(checked.out, HasSubstr("--budget")) << shown;
        }
    } else {
        EXPECT_EQ(checked.status, 1) << shown;
        EXPECT_THAT(checked.out, HasSubstr("The fix does not hold")) << shown;
        if (row.said != nullptr) {
            EXPECT_THAT(checked.out, HasSubstr(row.said)) << shown;
        }
    }
    // However slow, a run is never called serial for not having ended, nor a
    // right run or a wrong result a crash.
    EXPECT_THAT(checked.out, Not(HasSubstr("no longer runs in parallel"))) << shown;
    if (row.right || row.said != nullptr) {
        EXPECT_THAT(checked.out, Not(HasSubstr("crashed"))) << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(Machine, BusyLab,
                         testing::Values(
                             // The exercises as they come: each has its race.
                             busy_case{"guarded_sum_1", "guarded_sum_1", nullptr, false},
                             busy_case{"extremes_race", "extremes_race", nullptr, false},
                             busy_case{"extremes_worksplit_race", "extremes_worksplit_race", nullptr, false},
                             busy_case{"loop_pair_3", "loop_pair_3", nullptr, false},
                             busy_case{"loop_pair_nowait_race", "loop_pair_nowait_race", nullptr, false},
                             busy_case{"carried_dep_wrong", "carried_dep_wrong", nullptr, false},
                             busy_case{"chain_par", "chain_par", nullptr, false},
                             busy_case{"loop_bound_edit", "loop_bound_edit", nullptr, false},
                             // Right fixes: one slow, whose runs are stopped at the budget; two the
                             // observer must see in parallel whatever they call of the runtime.
                             busy_case{"extremes_critical", "extremes_race", "tests/lab/fixtures/extremes_critical.cpp",
                                       true},
                             busy_case{"atomic_sum", "guarded_sum_1", "tests/lab/fixtures/atomic_sum.cpp", true},
                             busy_case{"many_shared", "guarded_sum_1", "tests/lab/fixtures/many_shared.cpp", true},
                             busy_case{"guarded_sum_2", "guarded_sum_1", "sync/guarded_sum_2/guarded_sum_2.cpp", true},
                             // A wrong fix that loses the total: refused as a wrong result.
                             busy_case{"private_sum", "guarded_sum_1", "tests/lab/fixtures/private_sum.cpp", false,
                                       "printed a wrong result"}),
                         [](const testing::TestParamInfo<busy_case>& info) { return std::string(info.param.name); });

}  // namespace
