// The race lab as a learner uses it: start an exercise, check it as it came,
// put the collection's guarded form in its place and check again. Each case
// has a lab tree of its own, and checks run with a small budget at two team
// sizes: enough for the detector, which sees a race in every run of these.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runs.h"
#include "scratch.h"
#include "wine.h"

namespace {

namespace fs = std::filesystem;
using testing::ContainsRegex;
using testing::HasSubstr;

const std::string source_dir = COLLECTION_SOURCE_DIR;

std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

class Lab : public testing::Test {
protected:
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
        return harness::run_program("lab", options);
    }
    runner::run_result check(const std::string& name)
    {
        return lab({"check", name, "--threads", "2", "--threads", "4", "--repeat", "2", "--budget", "1"});
    }
    fs::path learner_file(const std::string& name) const { return root_ / "lab" / name / (name + ".cpp"); }

    harness::scratch_dir root_{"lab-test"};
};

struct exercise_case {
    const char* name;
    const char* fixed;           // the guarded form, from the top of the tree; nullptr: the exercise edited
    const char* from = nullptr;  // the edit of a fix without a guarded form: this line
    const char* to = nullptr;    // becomes this
};

// Named in the test list by the exercise, not by its bytes.
void PrintTo(const exercise_case& shown, std::ostream* out)
{
    *out << shown.name;
}

class LabExercise : public Lab, public testing::WithParamInterface<exercise_case> {};

TEST_P(LabExercise, UnchangedFailsWithItsOwnFileAndLine)
{
    const std::string name = GetParam().name;
    ASSERT_EQ(lab({"start", name}).status, 0);
    const auto checked = check(name);
    EXPECT_EQ(checked.status, 1) << checked.out << checked.err;
    EXPECT_THAT(checked.out, ContainsRegex("\n    lab/" + name + "/" + name + "\\.cpp:[1-9][0-9]*  [^ ]"));
    EXPECT_THAT(checked.out, HasSubstr("The fix does not hold"));
}

TEST_P(LabExercise, GuardedFormPassesAndIsListed)
{
    const std::string name = GetParam().name;
    ASSERT_EQ(lab({"start", name}).status, 0);
    if (GetParam().fixed != nullptr) {
        fs::copy_file(source_dir + "/" + GetParam().fixed, learner_file(name), fs::copy_options::overwrite_existing);
    } else {
        std::string text = read_file(learner_file(name));
        const auto at = text.find(GetParam().from);
        ASSERT_NE(at, std::string::npos);
        write_file(learner_file(name), text.replace(at, std::string(GetParam().from).size(), GetParam().to));
    }
    const auto checked = check(name);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_THAT(checked.out, HasSubstr("The fix holds"));
    EXPECT_THAT(lab({"list"}).out, ContainsRegex("\n" + name + " +passed "));
}

INSTANTIATE_TEST_SUITE_P(
    Exercises, LabExercise,
    testing::Values(exercise_case{"guarded_sum_1", "sync/guarded_sum_2/guarded_sum_2.cpp"},
                    exercise_case{"extremes_race", "sync/extremes_worksplit/extremes_worksplit.cpp"},
                    exercise_case{"extremes_worksplit_race",
                                  "sync/extremes_worksplit_fenced/extremes_worksplit_fenced.cpp"},
                    exercise_case{"loop_pair_3", "sync/loop_pair_4/loop_pair_4.cpp"},
                    exercise_case{"loop_pair_nowait_race", "sync/loop_pair_4/loop_pair_4.cpp"},
                    exercise_case{"carried_dep_wrong", "unparallel/carried_dep_right/carried_dep_right.cpp"},
                    exercise_case{"chain_par", "unparallel/chain_copy/chain_copy.cpp"},
                    // No guarded form in the collection: the fix its hint describes,
                    // each thread with its own copy of the bound.
                    exercise_case{"loop_bound_edit", nullptr, "#pragma omp parallel shared(n)",
                                  "#pragma omp parallel firstprivate(n)"}),
    [](const testing::TestParamInfo<exercise_case>& info) { return std::string(info.param.name); });

TEST_F(Lab, FixWithoutParallelRegionIsRefused)
{
    ASSERT_EQ(lab({"start", "chain_par"}).status, 0);
    std::string text = read_file(learner_file("chain_par"));
    const auto at = text.find("#pragma omp parallel for\n");
    ASSERT_NE(at, std::string::npos);
    text.erase(at, std::string("#pragma omp parallel for\n").size());
    write_file(learner_file("chain_par"), text);
    const auto checked = check("chain_par");
    EXPECT_EQ(checked.status, 1) << checked.out;
    EXPECT_THAT(checked.out, HasSubstr("no longer runs in parallel"));
    EXPECT_THAT(lab({"list"}).out, ContainsRegex("\nchain_par +started "));
}

TEST_F(Lab, FileThatDoesNotCompileEndsWithStatus2AndTheMessage)
{
    ASSERT_EQ(lab({"start", "guarded_sum_1"}).status, 0);
    write_file(learner_file("guarded_sum_1"), "int main() { return undeclared_total; }\n");
    const auto checked = check("guarded_sum_1");
    EXPECT_EQ(checked.status, 2) << checked.out;
    EXPECT_THAT(checked.out, HasSubstr("lab/guarded_sum_1/guarded_sum_1.cpp does not build"));
    EXPECT_THAT(checked.out, HasSubstr("lab/guarded_sum_1/guarded_sum_1.cpp:1:"));
    EXPECT_THAT(checked.out, HasSubstr("undeclared_total"));
}

TEST_F(Lab, StartKeepsTheLearnersEditsUnlessAskedAgain)
{
    ASSERT_EQ(lab({"start", "chain_par"}).status, 0);
    write_file(learner_file("chain_par"), "// mine\n");
    EXPECT_EQ(lab({"start", "chain_par"}).status, 1);
    EXPECT_EQ(read_file(learner_file("chain_par")), "// mine\n");
    EXPECT_EQ(lab({"start", "chain_par", "--again"}).status, 0);
    EXPECT_EQ(read_file(learner_file("chain_par")), read_file(source_dir + "/lab/exercises/chain_par.cpp"));
}

TEST_F(Lab, HintNamesTheGuardedFormAndLeavesTheFileAlone)
{
    ASSERT_EQ(lab({"start", "loop_pair_nowait_race"}).status, 0);
    const auto before = read_file(learner_file("loop_pair_nowait_race"));
    const auto hint = lab({"hint", "loop_pair_nowait_race"});
    EXPECT_EQ(hint.status, 0);
    EXPECT_THAT(hint.out, HasSubstr("sync/loop_pair_4/loop_pair_4.cpp"));
    EXPECT_THAT(hint.out, HasSubstr("- #pragma omp for schedule(static) nowait"));
    EXPECT_EQ(read_file(learner_file("loop_pair_nowait_race")), before);
}

TEST_F(Lab, UnknownExerciseOrNotStartedIsAUsageError)
{
    EXPECT_THAT(lab({"check", "no_such_race"}).err, HasSubstr("no exercise is called 'no_such_race'"));
    const auto not_started = lab({"check", "chain_par"});
    EXPECT_EQ(not_started.status, 2);
    EXPECT_THAT(not_started.err, HasSubstr("scripts/lab start chain_par"));
}

}  // namespace
