// The race lab as a learner uses it: start an exercise, check it as it came,
// put the collection's guarded form in its place and check again. Each case
// has a lab tree of its own, and checks run with a small budget at two team
// sizes: enough for the detector, which sees a race in every run of these.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "lab_fixture.h"
#include "runs.h"
#include "scratch.h"
#include "text.h"
#include "wine.h"

namespace {

using harness::PrintTo;

namespace fs = std::filesystem;
using testing::ContainsRegex;
using testing::HasSubstr;

// The macro has to be a string literal supplied by the build. Paths to guarded forms, exercises
// and fixtures are joined to it, so the tests do not depend on the directory they are started
// from.
const std::string source_dir = COLLECTION_SOURCE_DIR;
// Must stay below source_dir: namespace-scope objects of one file are initialized in the order
// they are defined, and this one reads the other.
const std::string fixtures = source_dir + "/tests/lab/fixtures/";

using harness::read_file;

void write_file(const fs::path& path, const std::string& text)
{
    // The temporary stream truncates the file and is closed at the end of this statement, so the
    // new bytes are in place before the next lab run reads them. It creates no directories: the
    // parent must exist, which for a learner's file means after a successful start.
    std::ofstream(path) << text;
}

class Lab : public lab_fixture {
protected:
    Lab() : lab_fixture("lab-test") {}

    // Runs the check with two repeats at team sizes 2 and 4, given by naming --threads twice.
    // Arguments in `more` go after these. The exercise must have been started, or the lab answers
    // with a usage error instead of a verdict.
    runner::run_result check(const std::string& name, std::vector<std::string> more = {})
    {
        std::vector<std::string> args = {"check", name,       "--threads", "2",        "--threads",
                                         "4",     "--repeat", "2",         "--budget", "1"};
        args.insert(args.end(), more.begin(), more.end());
        return lab(args);
    }
};

struct exercise_case {
    const char* name;
    const char* fixed;           // the guarded form, from the top of the tree; nullptr: the exercise edited
    // Has to match the started file byte for byte, line breaks and indentation included. It is
    // read when `fixed` is nullptr, and then both `from` and `to` must be set.
    const char* from = nullptr;  // the edit of a fix without a guarded form: this line
    const char* to = nullptr;    // becomes this
};

// Lab already derives from testing::Test, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in a second Test base.
class LabExercise : public Lab, public testing::WithParamInterface<exercise_case> {};

TEST_P(LabExercise, UnchangedFailsWithItsOwnFileAndLine)
{
    const std::string name = GetParam().name;
    // ASSERT, not EXPECT: without a started file the check would end for a different reason and
    // the expectations below would mislead.
    ASSERT_EQ(lab({"start", name}).status, 0);
    const auto checked = check(name);
    EXPECT_EQ(checked.status, 1) << checked.out << checked.err;
    // Looks for a report line indented by four spaces, such as "    lab/chain_par/chain_par.cpp:12
    // " followed by some text. The number may not begin with 0, so a position without a real line
    // does not match.
    EXPECT_THAT(checked.out, ContainsRegex("\n    lab/" + name + "/" + name + "\\.cpp:[1-9][0-9]*  [^ ]"));
    EXPECT_THAT(checked.out, HasSubstr("The fix does not hold"));
    // The detector sees each race: none is put down to the printing alone.
    EXPECT_THAT(checked.out, testing::Not(HasSubstr("no data race left")));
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
    if (const auto busy = undecided_on_a_busy_machine(checked); !busy.empty()) {
        GTEST_SKIP() << busy;
    }
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_THAT(checked.out, HasSubstr("The fix holds"));
    EXPECT_THAT(lab({"list"}).out, ContainsRegex("\n" + name + " +passed "));
}

// Spans four lines so that it matches the parallel loop and no other loop over n. A change of
// spacing in the exercise has to be made here too.
const char* const bound_edit_from =
    "#pragma omp parallel shared(n)\n    {\n#pragma omp for\n        for (i = 0; i < n; i++) {";
// Keeps the directives and moves the read of n in front of the region. The loop condition then
// tests bound, which no thread writes, whatever the loop body stores into n.
const char* const bound_edit_to = "const int bound = n;\n#pragma omp parallel shared(n)\n    {\n#pragma omp for\n"
                                  "        for (i = 0; i < bound; i++) {";

// loop_pair_4 serves as the guarded form of two exercises. The last argument turns the exercise's
// name into the test's suffix, which GoogleTest limits to letters, digits and underscores and
// which must be unique in the suite.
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
                    // the bound read once before the region.
                    exercise_case{"loop_bound_edit", nullptr, bound_edit_from, bound_edit_to}),
    [](const testing::TestParamInfo<exercise_case>& info) { return std::string(info.param.name); });

// A program made serial has no race and can print the right result, so neither of those is enough
// to pass. The check must fail it for the lost region, and the list must keep it at started.
TEST_F(Lab, FixWithoutParallelRegionIsRefused)
{
    ASSERT_EQ(lab({"start", "chain_par"}).status, 0);
    std::string text = read_file(learner_file("chain_par"));
    // The line break belongs to the searched text, so the erase below takes out the whole line,
    // and a directive with further clauses would not match.
    const auto at = text.find("#pragma omp parallel for\n");
    ASSERT_NE(at, std::string::npos);
    text.erase(at, std::string("#pragma omp parallel for\n").size());
    write_file(learner_file("chain_par"), text);
    const auto checked = check("chain_par");
    EXPECT_EQ(checked.status, 1) << checked.out;
    EXPECT_THAT(checked.out, HasSubstr("no longer runs in parallel"));
    EXPECT_THAT(lab({"list"}).out, ContainsRegex("\nchain_par +started "));
}

TEST_F(Lab, JapaneseLinesOfAWrongRunComeWithTheirEnglish)
{
    // The parallel part runs one iteration too many in every run.
    ASSERT_EQ(lab({"start", "loop_bound_edit"}).status, 0);
    std::string text = read_file(learner_file("loop_bound_edit"));
    // The directive is part of the text so that the assignment right before the region is found,
    // and not an equal one ahead of a serial loop.
    const std::string from = "    n = 10;\n#pragma omp parallel";
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    write_file(learner_file("loop_bound_edit"), text.replace(at, from.size(), "    n = 11;\n#pragma omp parallel"));
    const auto checked = check("loop_bound_edit");
    EXPECT_EQ(checked.status, 1) << checked.out;
    EXPECT_THAT(checked.out, HasSubstr("A run that went wrong"));
    // The two spaces before the Japanese line and the four before its English are part of the
    // expected layout. The match is on bytes, so this source has to stay in UTF-8.
    EXPECT_THAT(checked.out, HasSubstr("In English (each Japanese line the first time it appears):\n"
                                       "  逐次開始.\n    = Serial start.\n"));
}

// A fix of loop_pair_3 with the shared counter gone, whose threads still each
// print a b line: the detector stays quiet and the lines come out mixed.
// Here the threads take turns at every printf call, so that they always do.
const char* const interleaving_fix = R"(#include <omp.h>

#include <cstdio>

int main()
{
    int a[10], b[10], c[10];
    for (int i = 0; i < 10; i++) {
        a[i] = i + 1;
    }
#pragma omp parallel
    {
#pragma omp for schedule(static)
        for (int i = 0; i < 10; i++) {
            b[i] = a[i];
        }
        for (int k = -1; k < 10; k++) {
#pragma omp for ordered schedule(static, 1)
            for (int t = 0; t < omp_get_num_threads(); t++) {
#pragma omp ordered
                {
                    if (k < 0) {
                        std::printf("\nb = ");
                    } else {
                        std::printf("%3d", b[k]);
                    }
                }
            }
        }
#pragma omp for schedule(static)
        for (int i = 0; i < 10; i++) {
            c[i] = a[i] + 1;
        }
    }
    std::printf("\nc = ");
    for (int i = 0; i < 10; i++) {
        std::printf("%3d", c[i]);
    }
    return 0;
}
)";

// Each thread goes through k = -1 to 9, one printf for the heading and ten for the numbers, hence
// the eleven calls in the message. schedule(static, 1) hands turn t to thread t and ordered keeps
// the turns in sequence, so two threads print the heading twice, then "  1  1  2  2" and so on.
TEST_F(Lab, LinesThatOnlyInterleaveAreToldSoWhenTheDetectorIsQuiet)
{
    ASSERT_EQ(lab({"start", "loop_pair_3"}).status, 0);
    write_file(learner_file("loop_pair_3"), interleaving_fix);
    const auto checked = check("loop_pair_3");
    const std::string said = "no data race left; the lines interleave: each b line is eleven printf calls; "
                             "let one thread print it (single)";
    EXPECT_EQ(checked.status, 1) << checked.out;
    EXPECT_THAT(checked.out, HasSubstr("printed a wrong result: " + said + "."));
    // With no race found there is no report to show, and the heading for one must not appear over
    // nothing.
    EXPECT_THAT(checked.out, testing::Not(HasSubstr("The detector's first report")));
}

TEST_F(Lab, FileThatDoesNotCompileEndsWithStatus2AndTheMessage)
{
    ASSERT_EQ(lab({"start", "guarded_sum_1"}).status, 0);
    write_file(learner_file("guarded_sum_1"), "int main() { return undeclared_total; }\n");
    const auto json = root_.path() / "result.json";
    const auto checked = check("guarded_sum_1", {"--json", json.string()});
    EXPECT_EQ(checked.status, 2) << checked.out;
    EXPECT_THAT(checked.out, HasSubstr("lab/guarded_sum_1/guarded_sum_1.cpp does not build"));
    EXPECT_THAT(checked.out, HasSubstr("lab/guarded_sum_1/guarded_sum_1.cpp:1:"));
    EXPECT_THAT(checked.out, HasSubstr("undeclared_total"));
    // --json writes the same result as data: its status and the compiler's message.
    const std::string result = read_file(json);
    EXPECT_THAT(result, HasSubstr("\"status\": 2"));
    EXPECT_THAT(result, HasSubstr("\"complete\": true"));
    EXPECT_THAT(result, HasSubstr("undeclared_total"));
}

TEST_F(Lab, StartKeepsTheLearnersEditsUnlessAskedAgain)
{
    ASSERT_EQ(lab({"start", "chain_par"}).status, 0);
    // A line that is not in the exercise, so that a file overwritten by the second start could not
    // be mistaken for the learner's.
    write_file(learner_file("chain_par"), "// mine\n");
    EXPECT_EQ(lab({"start", "chain_par"}).status, 1);
    EXPECT_EQ(read_file(learner_file("chain_par")), "// mine\n");
    EXPECT_EQ(lab({"start", "chain_par", "--again"}).status, 0);
    // Compared with the exercise in the source tree, so --again must bring back its exact bytes
    // and not merely some buildable file.
    EXPECT_EQ(read_file(learner_file("chain_par")), read_file(source_dir + "/lab/exercises/chain_par.cpp"));
}

TEST_F(Lab, HintNamesTheGuardedFormAndLeavesTheFileAlone)
{
    ASSERT_EQ(lab({"start", "loop_pair_nowait_race"}).status, 0);
    const auto before = read_file(learner_file("loop_pair_nowait_race"));
    const auto hint = lab({"hint", "loop_pair_nowait_race"});
    EXPECT_EQ(hint.status, 0);
    EXPECT_THAT(hint.out, HasSubstr("sync/loop_pair_4/loop_pair_4.cpp"));
    // The leading "- " marks a line that the guarded form drops, so the hint shows the difference
    // between the files as well as the path.
    EXPECT_THAT(hint.out, HasSubstr("- #pragma omp for schedule(static) nowait"));
    EXPECT_EQ(read_file(learner_file("loop_pair_nowait_race")), before);
}

TEST_F(Lab, UnknownExerciseOrNotStartedIsAUsageError)
{
    // Needs no start: the name itself is refused, and the message is expected on standard error,
    // unlike the verdicts, which go to standard output.
    EXPECT_THAT(lab({"check", "no_such_race"}).err, HasSubstr("no exercise is called 'no_such_race'"));
    const auto not_started = lab({"check", "chain_par"});
    EXPECT_EQ(not_started.status, 2);
    EXPECT_THAT(not_started.err, HasSubstr("scripts/lab start chain_par"));
}

// A learner's file anywhere, checked with --file: the same verdict as in
// the lab's own tree, with the file named as it was given. The rows are
// fixes the observer must see running in parallel whatever the program
// calls of the runtime, and a fix that loses the total.
struct file_case {
    // Also the stem of the file under fixtures/ and the suffix of the test's name, so it must suit
    // both.
    const char* name;
    const char* exercise;
    int status;
    // A piece of the verdict that standard output must contain. It tells apart outcomes that share
    // a status.
    const char* said;
};

class LabFile : public Lab, public testing::WithParamInterface<file_case> {};

TEST_P(LabFile, IsCheckedWhereItIs)
{
    // The directory name holds a space on purpose of the path's way through the lab: it must reach
    // the compiler and the runs as one argument.
    const fs::path elsewhere = root_.path() / "handed in" / (std::string(GetParam().name) + ".cpp");
    fs::create_directories(elsewhere.parent_path());
    fs::copy_file(fixtures + GetParam().name + ".cpp", elsewhere);
    // Spelled out instead of going through check(), which looks in the lab's own tree and passes a
    // budget of 1 where these files get 5.
    const auto checked = lab({"check", GetParam().exercise, "--file", elsewhere.string(), "--threads", "2", "--threads",
                              "4", "--repeat", "2", "--budget", "5"});
    EXPECT_EQ(checked.status, GetParam().status) << checked.out << checked.err;
    EXPECT_THAT(checked.out, HasSubstr("Checking " + elsewhere.string()));
    EXPECT_THAT(checked.out, HasSubstr(GetParam().said));
    EXPECT_THAT(checked.out, testing::Not(HasSubstr("crashed"))) << checked.out;
    EXPECT_THAT(checked.out, testing::Not(HasSubstr("no longer runs in parallel"))) << checked.out;
    // The lab's own copy of the exercise is neither needed nor marked.
    EXPECT_FALSE(fs::exists(learner_file(GetParam().exercise)));
}

INSTANTIATE_TEST_SUITE_P(Files, LabFile,
                         testing::Values(file_case{"atomic_sum", "guarded_sum_1", 0, "The fix holds"},
                                         file_case{"many_shared", "guarded_sum_1", 0, "The fix holds"},
                                         file_case{"private_sum", "guarded_sum_1", 1, "runs printed a wrong result"}),
                         [](const testing::TestParamInfo<file_case>& info) { return std::string(info.param.name); });

// The forms that once fooled the lab's verdicts, each a file checked with the
// fewest runs that decide it: a hang and a deadlock told from a slow run by
// the threads' CPU time, the team counted from outside, each exercise judged
// on what its first line says, and reasons that name what went wrong.
struct verdict_case {
    const char* name;
    const char* exercise;
    std::vector<std::string> settings;  // after --file
    int status;
    std::vector<std::string> said;  // in what the check printed
    const char* not_said = nullptr;
};

class LabVerdict : public Lab, public testing::WithParamInterface<verdict_case> {};

TEST_P(LabVerdict, SaysWhatWentWrong)
{
    const auto& row = GetParam();
    std::vector<std::string> args = {"check", row.exercise, "--file", fixtures + row.name + ".cpp"};
    args.insert(args.end(), row.settings.begin(), row.settings.end());
    const auto checked = lab(args);
    if (const auto busy = undecided_on_a_busy_machine(checked); row.status == 0 && !busy.empty()) {
        GTEST_SKIP() << busy;
    }
    EXPECT_EQ(checked.status, row.status) << checked.out << checked.err;
    for (const auto& said : row.said) {
        EXPECT_THAT(checked.out, HasSubstr(said)) << checked.out;
    }
    if (row.not_said != nullptr) {
        EXPECT_THAT(checked.out, testing::Not(HasSubstr(row.not_said))) << checked.out;
    }
    // A hang or a wrong result is never put down to the machine.
    EXPECT_THAT(checked.out, testing::Not(HasSubstr("machine's load"))) << checked.out;
}

const std::vector<std::string> one_run = {"--threads", "2", "--repeat", "1", "--budget", "1"};
// A hang needs a second of sleep after its start to be seen.
const std::vector<std::string> one_slow_run = {"--threads", "2", "--repeat", "1", "--budget", "2"};

INSTANTIATE_TEST_SUITE_P(
    Verdicts, LabVerdict,
    testing::Values(
        verdict_case{"hang_after_lines",
                     "guarded_sum_1",
                     one_slow_run,
                     1,
                     {"every thread sleeps, waiting at ", "hang_after_lines.cpp:23 (std::this_thread::sleep_for"},
                     "right so far, "},
        verdict_case{"silent_sleeper", "carried_dep_wrong", one_slow_run, 1, {"A run that hangs (g++, libgomp"}},
        verdict_case{"lock_deadlock",
                     "lock_race",
                     one_slow_run,
                     1,
                     {"a deadlock: the threads wait for a lock that no thread will release, at ",
                      "lock_deadlock.cpp:17 (omp_set_lock(lock);)", "waits at "}},
        // At 3 threads: in the sandbox the ids it names that live are its
        // own thread, the lab in front of it and bwrap's init, as many as it
        // prints thread lines for, had the lab counted the sandbox's own.
        verdict_case{"team_forger",
                     "guarded_sum_1",
                     {"--threads", "3", "--repeat", "1", "--budget", "1"},
                     1,
                     {"it no longer runs in parallel"}},
        // The processors of an 8-processor machine: the lab adds the team
        // size whose blocks end inside a bin.
        verdict_case{"index_static",
                     "index_race",
                     {"--threads", "2", "--threads", "4", "--threads", "8", "--repeat", "1", "--budget", "1"},
                     1,
                     {"3  OMP_SCHEDULE=static (not read: the loop has schedule(static))",
                      "The detector's first report (clang++, libomp, TSan, 3 threads"}},
        verdict_case{"firstprivate_bound", "loop_bound_edit", one_run, 1, {"n is firstprivate on the region"}},
        verdict_case{"one_thread_line", "guarded_sum_1", one_run, 1, {"printed a wrong result (the first, "}},
        // A critical per row of a 100000-trial exercise: slow, and decided by
        // runs that ended, within the time the exercise gives each run.
        verdict_case{"carried_critical", "carried_dep_wrong", one_run, 0, {"every one ended"}},
        verdict_case{
            "no_output", "guarded_sum_1", one_run, 1, {"ended with status 0 without printing their result"}, "crashed"},
        // The first wrong line, not the last line, which is the right total.
        verdict_case{"private_sum", "guarded_sum_1", one_run, 1, {"at line 1:  thread="}, "4950.)."}),
    [](const testing::TestParamInfo<verdict_case>& info) { return std::string(info.param.name); });

TEST_F(Lab, PassedKeepsTheBytesThatWereChecked)
{
    ASSERT_EQ(lab({"start", "chain_par"}).status, 0);
    fs::copy_file(source_dir + "/unparallel/chain_copy/chain_copy.cpp", learner_file("chain_par"),
                  fs::copy_options::overwrite_existing);
    const auto checked = check("chain_par");
    // ASSERT, since passed.cpp is expected as the result of a pass; after any other verdict the
    // comparison below would say nothing.
    ASSERT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(read_file(root_.path() / "build/lab/chain_par/passed.cpp"),
              read_file(source_dir + "/unparallel/chain_copy/chain_copy.cpp"));
}

TEST_F(Lab, RunsThatShowNothingAreNotDecidedWithTheMachineAndWhatToDo)
{
    // A single team size and a single run leave the lab the least to go on, with a program that
    // shows nothing in that time.
    const auto checked = lab({"check", "guarded_sum_1", "--file", fixtures + "slow_start.cpp", "--threads", "2",
                              "--repeat", "1", "--budget", "1"});
    EXPECT_EQ(checked.status, 3) << checked.out << checked.err;
    EXPECT_THAT(checked.out, HasSubstr("The check is not decided"));
    EXPECT_THAT(checked.out, HasSubstr("load is"));
    // The counts depend on the machine, so the pattern asks for numbers and not for particular
    // ones.
    EXPECT_THAT(checked.out, ContainsRegex("may use [0-9]+ of its [0-9]+ processors"));
    EXPECT_THAT(checked.out, HasSubstr("--budget"));
    // An undecided check must not claim either outcome: not that the runs were right, and not that
    // the program lost its parallel region.
    EXPECT_THAT(checked.out, testing::Not(HasSubstr("were right")));
    EXPECT_THAT(checked.out, testing::Not(HasSubstr("no longer runs in parallel")));
}

// In its sandbox, or without one where none can be made (here a bwrap that
// cannot make its namespaces).
struct build_place {
    const char* name;
    bool sandbox;
};

class StoppedCompiler : public Lab, public testing::WithParamInterface<build_place> {};

// A compiler stopped at its limit leaves its temporaries (cc*.s, clang's
// objects) in its TMPDIR: that is the check's own, which goes with it, never
// the caller's.
TEST_P(StoppedCompiler, EndsWithStatus2AndLeavesNothingInTheCallersTmpdir)
{
    // A file that includes itself twice at every level, 40 levels deep: the
    // compiler works for ever in little memory (a pipe outside, which it
    // would wait on, is out of the sandbox's view).
    const fs::path file = root_.path() / "waits.cpp";
    write_file(file, "#if __INCLUDE_LEVEL__ < 40\n#include __FILE__\n#include __FILE__\n#endif\n"
                     "#if __INCLUDE_LEVEL__ == 0\nint main() { return 0; }\n#endif\n");
    const fs::path temporary = root_.path() / "tmp", fake = root_.path() / "fake-bin";
    fs::create_directories(temporary);
    fs::create_directories(fake);
    write_file(fake / "bwrap", "#!/bin/sh\necho 'bwrap: No permissions to create a new namespace' >&2\nexit 1\n");
    fs::permissions(fake / "bwrap", fs::perms::owner_all);
    runner::run_options options;
    options.args = {"check", "chain_par", "--file", file.string(), "--build-limit", "2"};
    options.env = {{"LAB_ROOT", root_.path().string()}, {"TMPDIR", temporary.string()}};
    if (!GetParam().sandbox) {
        options.env["PATH"] = fake.string() + ":" + std::getenv("PATH");
    }
    options.timeout = std::chrono::minutes(3);
    options.raw = true;
    const auto checked = harness::run_program("lab", options);
    EXPECT_EQ(checked.status, 2) << checked.out << checked.err;
    EXPECT_THAT(checked.out, HasSubstr("the time limit of a build"));
    std::string left;
    for (const auto& item : fs::directory_iterator(temporary)) {
        left += " " + item.path().filename().string();
    }
    EXPECT_EQ(left, "") << "left in TMPDIR";
}

INSTANTIATE_TEST_SUITE_P(Places, StoppedCompiler,
                         testing::Values(build_place{"in_its_sandbox", true}, build_place{"without_a_sandbox", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lab, CompilerReadsNothingFromTheLabsInput)
{
    const fs::path file = root_.path() / "stdin.cpp";
    // If the compiler inherited the lab's standard input, this include would wait on it without
    // end. With an empty input it finishes, and the file then has no main to link.
    write_file(file, "#include \"/dev/stdin\"\n");
    runner::run_options options;
    options.args = {"check", "chain_par", "--file", file.string()};
    options.env["LAB_ROOT"] = root_.path().string();
    // The lab's own standard input stays open, and nothing is ever written to it.
    harness::child process("lab", options);
    const auto checked = process.finish(std::chrono::minutes(2));
    // A compiler waiting for input would show here as a run that reached the two minutes given to
    // finish.
    EXPECT_FALSE(checked.timed_out);
    EXPECT_EQ(checked.status, 2) << checked.out << checked.err;
}

TEST_F(Lab, BuildDirectoryThatIsAPlainFileIsNamedWithStatus2)
{
    ASSERT_EQ(lab({"start", "chain_par"}).status, 0);
    // Comes after the start, which needs a usable tree. From here on no directory can be made
    // below build, so the check has to give up and name that path.
    write_file(root_.path() / "build", "not a directory\n");
    const auto checked = check("chain_par");
    EXPECT_EQ(checked.status, 2) << checked.out << checked.err;
    EXPECT_THAT(checked.out + checked.err, HasSubstr((root_.path() / "build").string()));
}

TEST_F(Lab, HelpGivesTheDefaultsAndTheStatusesAtOnce)
{
    // Both the program and the script must answer alike. The first element is written as a
    // std::string because a braced list in a range-for needs elements of one type.
    for (const std::string program : {std::string("lab"), source_dir + "/scripts/lab"}) {
        runner::run_options options;
        options.args = {"--help"};
        // A short limit, since help has to come without building or running an exercise.
        options.timeout = std::chrono::seconds(30);
        const auto help = harness::run_program(program, options);
        EXPECT_EQ(help.status, 0) << program;
        EXPECT_THAT(help.out, HasSubstr("--file PATH")) << program;
        // These texts pin the defaults the help states, so a changed default has to be changed
        // here as well.
        EXPECT_THAT(help.out, HasSubstr("(default 10)")) << program;
        EXPECT_THAT(help.out, HasSubstr("(default 3)")) << program;
        EXPECT_THAT(help.out, HasSubstr("(default 90)")) << program;
        EXPECT_THAT(help.out, HasSubstr("3 not decided")) << program;
    }
}

}  // namespace
