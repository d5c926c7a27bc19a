// The lab's exercises as a table: each one's file, header, guarded form and
// judge; then a sample of them checked through the lab as a learner would,
// as handed out (refused) and in their guarded form (passed), a few times
// each, since a verdict must repeat; and a file the detector itself fails on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "exercise_judges.h"
#include "exercises.h"
#include "lab_fixture.h"
#include "outcome.h"
#include "program_run.h"
#include "scratch.h"
#include "text.h"
#include "wine.h"

namespace {

using harness::PrintTo;

namespace fs = std::filesystem;
using judging::outcome;
using judging::reading;
using testing::HasSubstr;

const std::string source_dir = COLLECTION_SOURCE_DIR;

using harness::read_file;

std::string name_of(const testing::TestParamInfo<const lab::exercise*>& info)
{
    return info.param->name;
}

class ExerciseTable : public testing::TestWithParam<const lab::exercise*> {};

// Every exercise is a file of its own whose first lines say what it should
// print and what goes wrong, with a guarded form and a judge; a race only the
// extra series show needs a loop that takes OMP_SCHEDULE.
TEST_P(ExerciseTable, HasItsFileHeaderGuardedFormAndJudge)
{
    const auto& entry = *GetParam();
    const std::string text = read_file(source_dir + "/lab/exercises/" + entry.name + ".cpp");
    ASSERT_FALSE(text.empty()) << entry.name;
    EXPECT_EQ(text.rfind("// Should print", 0), 0u);
    EXPECT_THAT(text, HasSubstr("// What goes wrong:"));
    EXPECT_THAT(text, HasSubstr("#pragma omp parallel"));
    EXPECT_FALSE(entry.judges.empty());
    EXPECT_NE(std::string(entry.hint), "");
    if (entry.counterpart != nullptr) {
        EXPECT_TRUE(fs::exists(source_dir + "/" + entry.counterpart)) << entry.counterpart;
    }
    if (!entry.schedules.empty()) {
        EXPECT_THAT(text, HasSubstr("schedule(runtime)"));
    }
    const std::string decided = lab::decider_name(entry.decided_by);
    EXPECT_TRUE(decided == "detector" || decided == "output" || decided == "both");
}

INSTANTIATE_TEST_SUITE_P(All, ExerciseTable, testing::ValuesIn([] {
                             std::vector<const lab::exercise*> all;
                             for (const auto& entry : lab::exercises()) {
                                 all.push_back(&entry);
                             }
                             return all;
                         }()),
                         name_of);

// The exercise list in the README names every exercise of the table, each once.
TEST(ExerciseList, NamesEveryExerciseOnce)
{
    const std::string text = read_file(source_dir + "/lab/exercises/README.md");
    for (const auto& entry : lab::exercises()) {
        const std::regex row("\n\\| *[0-9]+ *\\| *`" + std::string(entry.name) + "`");
        EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), row), std::sregex_iterator()), 1)
            << entry.name;
    }
}

struct judge_case {
    const char* name;
    judging::judge judged;
    std::string right, raced;
};

class ExerciseJudge : public testing::TestWithParam<judge_case> {};

// A run stopped at the time limit with what it printed so far.
runner::run_result stopped_after(const std::string& out)
{
    runner::run_result run;
    run.out = out;
    run.timed_out = true;
    return run;
}

// A right output is right, and right so far when a stop cut it short after a
// whole line; a raced one is wrong; nothing printed decides nothing.
TEST_P(ExerciseJudge, TellsRightFromRaced)
{
    const auto& shown = GetParam();
    EXPECT_EQ(shown.judged(shown.right, 4), reading::right) << shown.right;
    EXPECT_EQ(judging::judge_one(stopped_after(shown.right.substr(0, shown.right.find('\n') + 1)), shown.judged, 4),
              outcome::right_so_far);
    EXPECT_EQ(shown.judged(shown.raced, 4), reading::wrong) << shown.raced;
    EXPECT_EQ(shown.judged("", 4), reading::nothing);
}

std::string repeated(const std::string& line, int times)
{
    std::string text;
    for (int n = 0; n < times; ++n) {
        text += line;
    }
    return text;
}

std::string rows(int wrong_row)
{
    std::string text;
    for (int row = 0; row < 16; ++row) {
        text += " row " + std::to_string(row) + " ends at " + (row == wrong_row ? "2" : "63") + ".\n";
    }
    return text;
}

const std::string sums = " 1 5 14 30 55 91 140 204 285 385\n";
const std::string seeded = " thread=0, sum=" + std::to_string(lab::threadprivate_sum()) + ".\n";

INSTANTIATE_TEST_SUITE_P(
    Judges, ExerciseJudge,
    testing::Values(judge_case{"TaskWait", lab::judge_task_wait, repeated(" total = 4950.\n", 3),
                               " total = 4950.\n total = 1225.\n"},
                    judge_case{"Sections", lab::judge_sections, repeated(" total = 990000.\n", 3),
                               " total = 990000.\n total = 495000.\n"},
                    judge_case{"Lock", lab::judge_lock, repeated(" total = 99000.\n", 3), " total = 98969.\n"},
                    judge_case{"Simd", lab::judge_simd, rows(-1), rows(1)},
                    judge_case{"Lastprivate", lab::judge_lastprivate, repeated(" last = 998001.\n", 3),
                               " last = 998001.\n last = 39601.\n"},
                    judge_case{"Threadprivate", lab::judge_threadprivate,
                               seeded + " thread=3, sum=" + std::to_string(lab::threadprivate_sum()) + ".\n",
                               seeded + " thread=1, sum=16034681.\n"},
                    judge_case{"Master", lab::judge_master, " thread=0, sum=4950.\n thread=2, sum=4950.\n",
                               " thread=0, sum=4950.\n thread=2, sum=0.\n"},
                    judge_case{"Ordered", lab::judge_ordered, repeated(sums, 3),
                               sums + " 1 5 14 30 55 91 140 204 285 285\n"},
                    judge_case{"Index", lab::judge_index, " 20 trials done.\n", "bin[17]=1.\n 20 trials done.\n"}),
    [](const testing::TestParamInfo<judge_case>& info) { return std::string(info.param.name); });

// The seed's sum is what the exercise prints with one thread: the judge and
// the program draw the same numbers.
TEST(ExerciseJudge, ThreadSumsNameThreadsOfTheTeamOnly)
{
    EXPECT_EQ(lab::judge_master(" thread=5, sum=4950.\n", 4), reading::wrong);
    EXPECT_EQ(lab::judge_master(" thread=3, sum=4950.\n", 4), reading::right);
}

// guarded_sum_1 counts the thread lines: one for each thread of the team
// (or none), each the total or the thread's share, and the shares whole.
struct sum_lines_case {
    const char* name;
    std::string out;
    int team;
    reading read;
};

class SumLines : public testing::TestWithParam<sum_lines_case> {};

TEST_P(SumLines, CountsTheThreadLines)
{
    EXPECT_EQ(lab::judge_sum_lines(GetParam().out, GetParam().team), GetParam().read) << GetParam().out;
}

INSTANTIATE_TEST_SUITE_P(
    Judges, SumLines,
    testing::Values(
        sum_lines_case{"every_thread", " thread=1, sum=4950.\n thread=0, sum=4950.\n sum=4950.\n", 2, reading::right},
        sum_lines_case{"shares", " thread=0, tsum=1225.\n thread=1, tsum=3725.\n sum=4950.\n", 2, reading::right},
        sum_lines_case{"no_thread_lines", " sum=4950.\n", 4, reading::right},
        sum_lines_case{"one_line_for_two", " thread=0, sum=4950.\n sum=4950.\n", 2, reading::wrong},
        sum_lines_case{"a_thread_twice", " thread=0, sum=4950.\n thread=0, sum=4950.\n sum=4950.\n", 2, reading::wrong},
        sum_lines_case{"shares_short", " thread=0, tsum=1225.\n thread=1, tsum=1225.\n sum=4950.\n", 2, reading::wrong},
        sum_lines_case{"a_partial_read", " thread=1, sum=3725.\n thread=0, sum=4950.\n sum=4950.\n", 2, reading::wrong},
        sum_lines_case{"total_not_yet", " thread=1, sum=4950.\n", 2, reading::unfinished}),
    [](const testing::TestParamInfo<sum_lines_case>& info) { return std::string(info.param.name); });

// loop_bound_edit refuses n made firstprivate on the region, and only that.
TEST(BoundForm, FirstprivateNIsRefusedByItsClause)
{
    EXPECT_NE(lab::firstprivate_bound("#pragma omp parallel firstprivate(n)\n"), "");
    EXPECT_NE(lab::firstprivate_bound("#pragma omp parallel shared(a) firstprivate(k, n)\n"), "");
    EXPECT_EQ(lab::firstprivate_bound("#pragma omp parallel shared(n)\n"), "");
    EXPECT_EQ(lab::firstprivate_bound("#pragma omp parallel firstprivate(bound)\n"), "");
}

// The team whose blocks end inside a bin, from the data: 2000 iterations
// in pairs split at 667 by three threads, and never at an even start.
TEST(IndexRace, ExtraTeamSplitsAPair)
{
    EXPECT_EQ(lab::team_splitting_pairs(2000), 3);
    EXPECT_EQ(lab::team_splitting_pairs(8), 3);
}

class LabChecks : public lab_fixture {
protected:
    LabChecks() : lab_fixture("lab-exercises") {}

    runner::run_result check(const std::string& name)
    {
        return lab({"check", name, "--threads", "2", "--threads", "4", "--repeat", "3", "--budget", "2"});
    }
};

class SampleExercise : public LabChecks, public testing::WithParamInterface<const char*> {};

// One exercise of each kind of verdict: the output alone (simd lanes), the
// extra series (one thread's block), and the detector with the output (tasks).
// A verdict must repeat: each form is checked three times, and neither is
// ever given the other's verdict. On a busy machine a check may say that it
// cannot decide (status 3), never more: at least one check of each form
// decides, unless the machine's processors are all taken.
TEST_P(SampleExercise, AsHandedOutIsRefusedAndGuardedFormPassesEveryTime)
{
    const std::string name = GetParam();
    int refusals = 0, passes = 0;
    for (int round = 1; round <= 3; ++round) {
        ASSERT_EQ(lab({"start", name, "--again"}).status, 0);
        const auto refused = check(name);
        EXPECT_TRUE(refused.status == 1 || refused.status == 3) << "round " << round << "\n"
                                                                << refused.out << refused.err;
        if (refused.status == 1) {
            ++refusals;
            EXPECT_THAT(refused.out, HasSubstr("Decided by: "));
        }
        fs::copy_file(source_dir + "/lab/guarded/" + name + ".cpp", learner_file(name),
                      fs::copy_options::overwrite_existing);
        const auto passed = check(name);
        EXPECT_TRUE(passed.status == 0 || passed.status == 3) << "round " << round << "\n" << passed.out << passed.err;
        if (passed.status == 0) {
            ++passes;
            EXPECT_THAT(passed.out, HasSubstr("The fix holds"));
        }
    }
    // Three honest "cannot decide" of one form are no fault on a machine
    // whose processors are all taken: the lab said so, as it must.
    if ((refusals == 0 || passes == 0) && harness::machine_busy()) {
        GTEST_SKIP() << "a form was not decided in three checks on a busy machine (" << harness::machine_load() << ")";
    }
    EXPECT_GT(refusals, 0);
    EXPECT_GT(passes, 0);
}

INSTANTIATE_TEST_SUITE_P(Sample, SampleExercise, testing::Values("simd_race", "index_race", "task_wait_race"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(LabChecks, SimdRaceIsDecidedByTheOutputAlone)
{
    ASSERT_EQ(lab({"start", "simd_race"}).status, 0);
    const auto refused = check("simd_race");
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_THAT(refused.out, HasSubstr("Decided by: the output ("));
    EXPECT_THAT(refused.out, testing::Not(HasSubstr("the detector (")));
}

// A file that Archer crashes on (task depend with if(0)) and that g++ runs
// right: the detector's failure is no verdict on the file.
TEST_F(LabChecks, DetectorThatFailsLeavesTheCheckNotDecided)
{
    ASSERT_EQ(lab({"start", "task_wait_race"}).status, 0);
    std::ofstream(learner_file("task_wait_race")) << R"(#include <cstdio>

int main()
{
    for (int n = 0; n < 5; n++) {
        int total = 0;
#pragma omp parallel
#pragma omp single
        {
#pragma omp task depend(out : total) if (0)
            for (int i = 0; i < 100; i++) {
                total += i;
            }
#pragma omp taskwait
        }
        std::printf(" total = %d.\n", total);
    }
    return 0;
}
)";
    const auto checked = check("task_wait_race");
    EXPECT_EQ(checked.status, 3) << checked.out << checked.err;
    EXPECT_THAT(checked.out, HasSubstr("The race detector failed on this file: not decided"));
    EXPECT_THAT(checked.out, HasSubstr("ThreadSanitizer: SEGV"));
    EXPECT_THAT(checked.out, testing::Not(HasSubstr("The fix holds")));
}

}  // namespace
