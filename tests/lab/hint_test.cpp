// The lab's hints, followed to the letter, give a fix that holds; and they
// say what following them needs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exercises.h"
#include "lab_fixture.h"
#include "runs.h"
#include "scratch.h"
#include "wine.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

const std::string source_dir = COLLECTION_SOURCE_DIR;

struct hint_case {
    const char* name;
    std::vector<const char*> says;      // pieces the hint holds
    std::vector<const char*> not_says;  // and advice it must not give
};

void PrintTo(const hint_case& shown, std::ostream* out)
{
    *out << shown.name;
}

class Hint : public testing::TestWithParam<hint_case> {};

TEST_P(Hint, SaysWhatFollowingItNeeds)
{
    const auto* entry = lab::find_exercise(GetParam().name);
    ASSERT_NE(entry, nullptr);
    for (const char* piece : GetParam().says) {
        EXPECT_THAT(entry->hint, HasSubstr(piece));
    }
    for (const char* piece : GetParam().not_says) {
        EXPECT_THAT(entry->hint, Not(HasSubstr(piece)));
    }
}

INSTANTIATE_TEST_SUITE_P(Exercises, Hint,
                         testing::Values(
                             // A reduction's result is whole only after the loop's barrier.
                             hint_case{
                                 "extremes_worksplit_race", {"reduction(min:min)", "drop both loops' nowait"}, {}},
                             // A private copy of the bound still changes inside the loop.
                             hint_case{"loop_bound_edit", {"before the region"}, {"firstprivate"}}),
                         [](const testing::TestParamInfo<hint_case>& info) { return std::string(info.param.name); });

// The hint's second way for extremes_worksplit_race, reduction without nowait,
// checked as a learner's file (its first way is the guarded form, which the
// lab's own tests check).
TEST(HintFollowed, ReductionWithoutNowaitHolds)
{
    if (harness::under_wine()) {
        GTEST_SKIP() << "the lab runs on this machine only; the Windows build has no lab";
    }
    harness::scratch_dir root("hint-test");
    runner::run_options options;
    options.env["LAB_ROOT"] = root.path().string();
    options.timeout = std::chrono::minutes(3);
    options.args = {"start", "extremes_worksplit_race"};
    ASSERT_EQ(harness::run_program("lab", options).status, 0);
    fs::copy_file(source_dir + "/tests/lab/hint_fixtures/extremes_worksplit_race.cpp",
                  root / "lab/extremes_worksplit_race/extremes_worksplit_race.cpp",
                  fs::copy_options::overwrite_existing);
    options.args = {"check", "extremes_worksplit_race", "--threads", "2", "--threads", "4", "--repeat", "2", "--budget",
                    "1"};
    const auto checked = harness::run_program("lab", options);
    if (const auto busy = undecided_on_a_busy_machine(checked); !busy.empty()) {
        GTEST_SKIP() << busy;
    }
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_THAT(checked.out, HasSubstr("The fix holds"));
}

}  // namespace
