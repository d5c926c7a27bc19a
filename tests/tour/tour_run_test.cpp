// The tour as a learner starts it, against a directory of programs that the
// test lays out: real programs linked in, stand-ins for a race demonstration,
// and gaps for programs not built yet.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "runs.h"
#include "scratch.h"
#include "text.h"
#include "wine.h"

namespace {

using harness::PrintTo;

namespace fs = std::filesystem;
using testing::AnyOf;
using testing::HasSubstr;
using testing::Not;

// Under Wine the tour is tour.exe, run against the Windows build's programs:
// the paths it is given and shows are then in the Windows form.
class TourRun : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"tour", "mode_banner", "mode_banner_serial", "greet_os_threads"}) {
            link(name);
        }
    }

    // A real program of the build, linked into the test's directory of programs.
    void link(const std::string& name)
    {
        const fs::path program = runner::program_path(name);
        fs::create_symlink(program, bin_ / program.filename().string());
    }

    // A path in the test's directory as the tour spells it: under Wine the
    // root of the Unix file system is drive Z:.
    std::string tour_path(const std::string& name = "") const
    {
        const fs::path path =
            name.empty() ? bin_.path() : bin_ / (name + fs::path(runner::program_path(name)).extension().string());
        if (!harness::under_wine()) {
            return path.string();
        }
        std::string windows = "Z:" + path.string();
        std::replace(windows.begin(), windows.end(), '/', '\\');
        return windows;
    }

    // A setting of the environment before a command, as the tour shows it:
    // for a POSIX shell, or for cmd under Wine (where a setting stays, so the
    // line without it removes it).
    static std::string shown_setting(const std::string& name, const std::string& value)
    {
        return harness::under_wine() ? "set \"" + name + "=" + value + "\" && " : name + "=" + value + " ";
    }

    // A stand-in program (tests/fixtures/stand_in.cpp) under the program's
    // name, running the script of the test's lines.
    void stand_in(const std::string& name, const std::vector<std::string>& script)
    {
        const fs::path program = runner::program_path("stand_in");
        fs::create_symlink(program, bin_ / (name + program.extension().string()));
        std::ofstream lines(bin_ / (name + ".script"), std::ios::binary);
        for (const auto& line : script) {
            lines << line << "\n";
        }
    }

    // Runs the tour on the test's directory of programs, with no display unless `display` names one.
    runner::run_result tour(std::vector<std::string> args, const std::string& display = "")
    {
        auto run = harness::run_program("tour", tour_options(std::move(args), display));
        run.out = runner::unix_line_ends(run.out);
        run.err = runner::unix_line_ends(run.err);
        return run;
    }

    runner::run_options tour_options(std::vector<std::string> args, const std::string& display = "")
    {
        runner::run_options options;
        options.args = std::move(args);
        // The tour prints UTF-8 under every build (it has turned what the programs
        // printed into UTF-8 already), so its bytes are taken as they are, but
        // for the line ends of Windows.
        options.raw = true;
        options.env["COLLECTION_BIN_DIR"] = tour_path();
        // The machine as the tour's wait policy sees it: quiet, unless a test
        // says otherwise, so that its lines do not depend on the load.
        options.env["COLLECTION_READY_TASKS"] = "0";
        options.unset_env = {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "KMP_BLOCKTIME", "KMP_LIBRARY"};
        // tour.exe starts the programs itself, with no launcher in front.
        options.unset_env.insert(options.unset_env.end(),
                                 {"OMP_NUM_THREADS", "WAYLAND_DISPLAY", "COLLECTION_LAUNCHER"});
        // Windows always has a desktop, and Wine draws it on the X display.
        if (!display.empty()) {
            options.env["DISPLAY"] = display;
        } else if (!harness::under_wine()) {
            options.unset_env.push_back("DISPLAY");
        }
        return options;
    }

    const harness::scratch_dir bin_{"tour-test"};
};

// The tour breaks its own sentences to fit the screen: compare them with every
// run of spaces and line breaks taken as one space.
std::string flat(const std::string& text)
{
    std::string flattened;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n';
        if (!space || (!flattened.empty() && flattened.back() != ' ')) {
            flattened += space ? ' ' : c;
        }
    }
    return flattened;
}

// The output holds the sentence, however the tour broke its lines; on
// failure gmock prints the whole output.
MATCHER_P(Says, sentence, "says \"" + std::string(sentence) + "\"")
{
    return flat(arg).find(flat(sentence)) != std::string::npos;
}

// What the fixed loop-pair text looks like, built as the programs print it.
std::string loop_pair_text(int b_lines)
{
    std::string text;
    for (int n = 0; n < b_lines; ++n) {
        text += "\\nb = ";
        for (int value = 1; value <= 10; ++value) {
            text += value < 10 ? "  " + std::to_string(value) : " 10";
        }
    }
    text += "\\nc = ";
    for (int value = 2; value <= 11; ++value) {
        text += value < 10 ? "  " + std::to_string(value) : " " + std::to_string(value);
    }
    return text;
}

TEST_F(TourRun, RunsOneProgramWithItsCommandLineOutputAndStatus)
{
    const auto run = tour({"--program", "mode_banner"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("== 1. Getting started (begin/) =="));
    EXPECT_THAT(run.out, HasSubstr("-- mode_banner --\nLook for: "));
    EXPECT_THAT(run.out, HasSubstr("$ " + tour_path("mode_banner") + "\n    OpenMP mode!\n  [status 0]\n"));
    EXPECT_THAT(run.out, Not(HasSubstr("mode_banner_serial")));
    EXPECT_THAT(run.out, Not(HasSubstr("== 2.")));
    EXPECT_THAT(run.out, HasSubstr("The tour is over."));
}

// On a busy machine the threads wait passively; the command line shown is
// the one that ran, setting and all.
TEST_F(TourRun, ShowsTheWaitPolicyThatABusyMachineGets)
{
    stand_in("loop_pair_1", {"print policy=", "print-env OMP_WAIT_POLICY", "print \\n"});
    auto options = tour_options({"--program", "loop_pair_1", "--threads", "8"});
    options.env["COLLECTION_READY_TASKS"] = "1000";
    auto busy = harness::run_program("tour", options);
    busy.out = runner::unix_line_ends(busy.out);
    EXPECT_EQ(busy.status, 0) << busy.err;
    EXPECT_THAT(flat(busy.out), HasSubstr("The machine is busy (1000 tasks of other programs ready to run"));
    const std::string shown = harness::under_wine()
                                  ? "$ set \"OMP_NUM_THREADS=8\" && set \"OMP_WAIT_POLICY=passive\" && "
                                  : "$ OMP_NUM_THREADS=8 OMP_WAIT_POLICY=passive ";
    EXPECT_THAT(busy.out, HasSubstr(shown + tour_path("loop_pair_1") + "\n    policy=passive\n"));

    // A program without OpenMP has no threads to wait; a quiet machine keeps the spin.
    options.args = {"--program", "mode_banner_serial"};
    EXPECT_THAT(harness::run_program("tour", options).out, Not(HasSubstr("OMP_WAIT_POLICY")));
    const auto quiet = tour({"--program", "loop_pair_1"});
    EXPECT_THAT(quiet.out, HasSubstr("$ " + tour_path("loop_pair_1") + "\n    policy=\n"));
    EXPECT_THAT(quiet.out, Not(HasSubstr("The machine is busy")));
}

TEST_F(TourRun, NumbersASubsystemAsTheFullTourDoes)
{
    stand_in("loop_pair_1", {"print b\\n"});
    const auto run = tour({"--program", "loop_pair_1"});
    EXPECT_THAT(run.out, HasSubstr("== 2. Synchronisation (sync/) =="));
    EXPECT_THAT(tour({"--subsystem", "unparallel"}).out, HasSubstr("== 6. Loops that resist"));
}

TEST_F(TourRun, GivesTheEnglishOfAJapaneseLineTheFirstTimeItAppears)
{
    // Two stand-ins print the same line (in the texts' code page), with other numbers.
    const bool sjis = runner::normalise("\x83\x65") != "\x83\x65";
    const std::string threads = sjis ? "\\x83\\x58\\x83\\x8c\\x83\\x62\\x83\\x68\\x90\\x94" : "スレッド数";
    stand_in("team_size_query", {"print " + threads + "=7\\n" + threads + "=2\\n"});
    stand_in("team_limit_query", {"print max threads=4\\n" + threads + "=5\\n"});
    auto run = tour({"--subsystem", "reference"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("    スレッド数=2\n  [status 0]\n"
                                   "  In English (each Japanese line the first time it appears):\n"
                                   "    スレッド数=7\n      = Number of threads=7\n"));
    EXPECT_EQ(harness::count_of(run.out, "Number of threads"), 1) << run.out;
    EXPECT_EQ(harness::count_of(run.out, "In English"), 1) << run.out;

    run = tour({"--subsystem", "reference", "--no-gloss"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("    スレッド数=7\n"));
    EXPECT_THAT(run.out, Not(HasSubstr("In English")));
}

TEST_F(TourRun, ReportsAProgramNotBuiltYetAndGoesOn)
{
    auto run = tour({"--subsystem", "begin"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("    hello openMP!\n"));
    // Under Wine the tour speaks of the zip's folder.
    const std::string missing = harness::under_wine() ? "(not in this folder: " : "(not built yet: ";
    EXPECT_THAT(run.out, HasSubstr("-- split_three_blocks --\n" + missing));
    EXPECT_THAT(run.out, HasSubstr("-- local_copies_threads --\n" + missing));
    EXPECT_THAT(run.out, HasSubstr(harness::under_wine() ? "3 programs were skipped: "
                                                         : "3 programs were not built yet and skipped."));
    EXPECT_THAT(run.out, Not(HasSubstr("(sync/)")));

    // The whole tour still ends well; a subsystem that has not landed at all takes one line.
    run = tour({});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("(unparallel/) ==\nThese programs show"));
    EXPECT_THAT(run.out,
                HasSubstr(std::string("(none of its 10 programs is ") +
                          (harness::under_wine() ? "in this folder" : "built yet") + ", so the tour skips them)"));
    EXPECT_THAT(run.out, HasSubstr("The tour is over."));
}

TEST_F(TourRun, PassesTheThreadCountOnAndShowsIt)
{
    stand_in("loop_pair_1", {"print team=", "print-env OMP_NUM_THREADS", "print \\n"});
    const auto run = tour({"--program", "loop_pair_1", "--threads", "3"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("$ " + shown_setting("OMP_NUM_THREADS", "3")));
    EXPECT_THAT(run.out, HasSubstr("    team=3\n"));
}

// A program that prints its last lines a piece at a time and ends at once
// is shown to its last line: on Windows a thread reads each pipe, and the
// tour reads on until both streams end, however late that thread runs.
TEST_F(TourRun, ShowsAProgramsOutputToItsLastLine)
{
    std::vector<std::string> script;
    for (int piece = 1; piece <= 200; ++piece) {
        script.push_back("print piece " + std::to_string(piece) + "\\n");
    }
    stand_in("loop_pair_1", script);
    const auto run = tour({"--program", "loop_pair_1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("    piece 1\n")) << run.out;
    EXPECT_THAT(run.out, HasSubstr("    piece 200\n  [status 0]")) << run.out;
}

TEST_F(TourRun, CountsHowOftenARaceShowedBesideItsGuardedForm)
{
    // Every other run garbles the b line; the guarded form is always right.
    stand_in("loop_pair_nowait_race",
             {"count count", "when-even print \\nb =   0", "when-odd print " + loop_pair_text(1)});
    stand_in("loop_pair_4", {"print " + loop_pair_text(1)});
    const auto run = tour({"--program", "loop_pair_nowait_race", "--repeat", "4", "--plain", "--threads", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("    (up to 4 runs)\n"));
    EXPECT_THAT(run.out, HasSubstr("  run 1 of 4: race showed\n  run 2 of 4: right result\n"));
    EXPECT_THAT(run.out,
                Says("The race showed in 2 of 4 runs; the right result came out in 2. (2 threads, from --threads"));
    // The run shown is one that raced.
    EXPECT_THAT(run.out, HasSubstr("    b =   0\n    (the output ends without a line break)"));
    EXPECT_THAT(run.out, Says("loop_pair_4: right in 4 of 4 runs."));
}

TEST_F(TourRun, RunsAProgramWithItsSettingThenWithoutIt)
{
    link("cancel_search");
    const auto run = tour({"--program", "cancel_search", "--threads", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string path = tour_path("cancel_search");
    const std::string team = shown_setting("OMP_NUM_THREADS", "2");
    const auto with = run.out.find("$ " + shown_setting("OMP_CANCELLATION", "true") + team + path + "\n");
    const auto without =
        run.out.find("$ " + (harness::under_wine() ? shown_setting("OMP_CANCELLATION", "") : "") + team + path + "\n");
    ASSERT_NE(with, std::string::npos) << run.out;
    ASSERT_NE(without, std::string::npos) << run.out;
    EXPECT_LT(with, without);
    EXPECT_THAT(run.out, Says("The same without OMP_CANCELLATION:"));
    const auto cancelled = run.out.find("cancelled the loop and searched nothing after index 7000.\n  [status 0]");
    const auto ignored = run.out.find("Note: cancellation is off");
    EXPECT_TRUE(with < cancelled && cancelled < without) << run.out;
    EXPECT_GT(ignored, without) << run.out;
}

TEST_F(TourRun, SaysPlainlyWhenARaceDidNotShow)
{
    stand_in("loop_pair_3", {"print " + loop_pair_text(1)});
    const auto run = tour({"--program", "loop_pair_3", "--repeat", "2", "--threads", "1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out,
                Says("The race did not show in 2 runs on this machine: all 2 runs gave the right result. (1 thread"));
    EXPECT_THAT(run.out, Says("Its guarded form, loop_pair_4, is not built yet."));
    // A right run is shown as one, never as what a race looks like.
    EXPECT_THAT(run.out, Says("None showed. One of the right runs:"));
    EXPECT_THAT(run.out, Not(HasSubstr("One run where it showed")));
}

// Every run stopped before its first result: nothing decides, and the tour says so.
TEST_F(TourRun, SaysNotDecidedWhenNoRunPrintedAResultBeforeTheLimit)
{
    stand_in("extremes_race", {"sleep 20000"});
    const auto run = tour({"--program", "extremes_race", "--repeat", "3", "--budget", "1", "--plain"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("  run 1 of 3: not decided (stopped at the time limit before its first result)\n"));
    EXPECT_THAT(run.out, Says("No run showed whether the race is there (1 run: not decided)."));
    EXPECT_THAT(run.out, Says("Not decided: every run was stopped at the time limit before its first result."));
    EXPECT_THAT(run.out, Says("None showed. One run, stopped before its first result:"));
    EXPECT_THAT(run.out,
                Not(AnyOf(HasSubstr("did not show in"), HasSubstr("right result came out"), HasSubstr("  !! "))));
}

// A wrong total ends with status 0: the race showed; nothing crashed.
TEST_F(TourRun, CallsAWrongTotalARaceNotACrash)
{
    stand_in("guarded_sum_1", {"print  thread=0, sum=4950.\\n sum=0.\\n"});
    const auto run = tour({"--program", "guarded_sum_1", "--repeat", "2", "--plain"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("  run 1 of 2: race showed\n"));
    EXPECT_THAT(run.out, Says("The race showed in 2 of 2 runs;"));
    EXPECT_THAT(run.out, Not(AnyOf(HasSubstr("  !! "), HasSubstr("broken"))));
}

TEST_F(TourRun, ShowsProgressAsACounterThatRewritesItsLine)
{
    stand_in("loop_pair_4", {"print " + loop_pair_text(1)});
    const auto run = tour({"--program", "loop_pair_4", "--repeat", "2", "--counter"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out,
                HasSubstr("\r\033[K  run 1 of 2: right result\r\033[K  run 2 of 2: right result\r\033[KRight in 2"));
    // Off a terminal, and without --counter, each step is a line of its own.
    EXPECT_THAT(tour({"--program", "loop_pair_4", "--repeat", "2"}).out, HasSubstr("  run 1 of 2: right result\n"));
}

TEST_F(TourRun, AbridgesALongOutput)
{
    stand_in("extremes_worksplit", {"repeat 3000  diff=  20000.\\n"});
    const auto run = tour({"--program", "extremes_worksplit", "--repeat", "1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("    [... 2976 more lines ...]\n"));
    EXPECT_EQ(harness::count_of(run.out, " diff=  20000."), 24) << run.out;  // the first and the last lines
}

TEST_F(TourRun, StopsARunAtTheBudgetAndJudgesWhatItPrinted)
{
    stand_in("extremes_blocks",
             {"print  diff=  20000.\\n", "forever", "print  diff=", "sleep 10", "print   20000.\\n"});
    const auto run = tour({"--program", "extremes_blocks", "--repeat", "3", "--budget", "1", "--plain"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("  run 1 of 3: right so far (stopped at the time limit)\n"));
    // Right until it was stopped is not right: the summary says so.
    EXPECT_THAT(run.out,
                Says("Right so far in 1 of 1 run (stopped at the time limit). (4 threads, fixed by num_threads(4)"));
    EXPECT_THAT(run.out,
                Says("(the one run was stopped at the time limit and judged by what it had printed until then)"));
    EXPECT_THAT(run.out, Says("(stopped after 1 run of 3: the 1-second budget was spent"));
    EXPECT_THAT(run.out, HasSubstr(" diff=  20000.\n  [stopped at the time limit, still running, after "));
    // The line it was printing when it was stopped is left out.
    EXPECT_THAT(run.out, Not(HasSubstr("(the output ends without a line break)")));
}

TEST_F(TourRun, ShowsASilentProgramEndingWithStatusZero)
{
    stand_in("loop_early_leave", {"exit 0"});
    stand_in("loop_full_run", {"exit 3"});
    auto run = tour({"--program", "loop_early_leave"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("    (no output, as it should be)\n  [status 0]\n"));

    // A program that ends badly is marked, and the tour ends with a failure status.
    run = tour({"--program", "loop_full_run"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr("  [status 3]\n  !! loop_full_run should have ended with status 0."));
}

TEST_F(TourRun, MarksARaceDemonstrationThatEndsBadly)
{
    stand_in("chain_par", {"exit 3"});
    const auto run = tour({"--program", "chain_par", "--repeat", "2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, Says("!! 2 runs did not end as they should: the first ended with status 3."));
    EXPECT_THAT(run.out, Says("1 program did not end as expected"));
}

// A real race check of 100000 trials against a budget of one second: it may
// end in time or be stopped (under Wine it always is), and either way its
// runs are judged right, the guarded form never failing.
TEST_F(TourRun, JudgesARealRaceCheckWithinItsBudget)
{
    link("extremes_blocks");
    const auto run = tour({"--program", "extremes_blocks", "--repeat", "2", "--budget", "1", "--plain"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // A run the budget stopped is right only so far, and the tour says so.
    EXPECT_THAT(run.out, AnyOf(Says("Right in "), Says("Right so far in ")));
    EXPECT_THAT(run.out, Not(HasSubstr("!!")));
}

TEST_F(TourRun, MeasuresTheCentreRemovalOfBothConverters)
{
    for (const char* name : {"voicecut_vec", "voicecut_vec_duo"}) {
        link(name);
    }
    const auto run = tour({"--subsystem", "sound"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Before: the centre tone in both channels, the side tone on the left only.
    // After: no centre anywhere, the side tone in both, inverted on the right.
    const std::string levels = "    centre sound, 440 Hz             100.0%  100.0%             0.0%    0.0%\n"
                               "    side sound, 660 Hz               100.0%    0.0%           100.0% -100.0%\n";
    EXPECT_EQ(harness::count_of(run.out, levels), 2) << run.out;
    EXPECT_EQ(harness::count_of(run.out, "The centre is gone from both channels"), 2) << run.out;
    EXPECT_THAT(run.out, HasSubstr("\n    voicecut_vec      "));
    EXPECT_THAT(run.out, HasSubstr("\n    voicecut_vec_duo  "));
    EXPECT_THAT(run.out, HasSubstr("The two output files are identical, byte for byte."));
}

// The sample files stay beside the programs, so that a line the tour showed
// works when typed after it; where that folder cannot be written, they go to
// the user's folder, and the tour names the one it could not use. Neither
// needs the temporary folder.
TEST_F(TourRun, KeepsItsSampleFilesWhereTheShownLinesCanUseThemAfterIt)
{
    if (harness::under_wine()) {
        GTEST_SKIP() << "HOME and TMPDIR are this machine's; the Windows suite's package test pastes the lines in cmd";
    }
    link("voicecut_vec");
    auto options = tour_options({"--program", "voicecut_vec", "--plain"});
    options.env["TMPDIR"] = (bin_ / "no such folder").string();
    auto run = harness::run_program("tour", options);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("The sample files stay there after the tour"));
    EXPECT_TRUE(fs::is_regular_file(bin_ / "tour-files" / "sample.wav"));
    const auto shown = run.out.find("\n$ ");
    ASSERT_NE(shown, std::string::npos) << run.out;
    const std::string line = run.out.substr(shown + 3, run.out.find('\n', shown + 1) - shown - 3);
    fs::remove(bin_ / "tour-files" / "voicecut_vec.wav");
    EXPECT_EQ(std::system((line + " >/dev/null 2>&1").c_str()), 0) << line;
    EXPECT_TRUE(fs::is_regular_file(bin_ / "tour-files" / "voicecut_vec.wav")) << line;

    fs::remove_all(bin_ / "tour-files");
    std::ofstream(bin_ / "tour-files") << "not a folder\n";
    const harness::scratch_dir home{"tour-home"};
    options.env["HOME"] = home.path().string();
    run = harness::run_program("tour", options);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("(The tour cannot write its sample files into " + (bin_ / "tour-files").string()));
    EXPECT_TRUE(fs::is_regular_file(home / "parallel-lessons-tour-files" / "voicecut_vec.wav")) << run.out;

    // Neither can be written: a scratch folder, in the next temporary folder
    // when the first cannot be written in.
    fs::remove_all(home / "parallel-lessons-tour-files");
    std::ofstream(home / "parallel-lessons-tour-files") << "not a folder\n";
    run = harness::run_program("tour", options);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("(The temporary folder " + (bin_ / "no such folder").string() +
                                   " cannot be written in, so the tour's sample files go to /tmp.)"));
    EXPECT_THAT(run.out, HasSubstr("The sample files are in a scratch folder that the tour removes at its end."));
    EXPECT_THAT(run.out, Not(HasSubstr("!!")));
}

TEST_F(TourRun, MarksAConverterThatDoesNotRemoveTheCentre)
{
    // A stand-in that copies its input: the levels show that nothing was removed.
    stand_in("voicecut_vec", {"copy-args"});
    const auto run = tour({"--program", "voicecut_vec"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr("100.0%  100.0%           100.0%  100.0%"));
    EXPECT_THAT(run.out, HasSubstr("!! These are not the levels of left minus right and right minus left."));
}

TEST_F(TourRun, RunsTheRealImageFiltersOnItsSamplePicture)
{
    for (const char* name : {"bmp_keep_green", "bmp_grayscale", "bmp_keep_green_b"}) {
        link(name);
    }
    const auto run = tour({"--subsystem", "image"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(
        harness::count_of(
            run.out, "    ファイル名=[sample.bmp]\n    ビットマップサイズ= 256 x 192\n     openMP mode, counter= "),
        3)
        << run.out;
}

TEST_F(TourRun, RunsTheImageFiltersWithTheirViewerOnlyWhenADisplayIsThere)
{
    // A stand-in filter: with one argument it prompts (in the texts' code page)
    // and waits for a key; with two it says that its viewer is off.
    stand_in("bmp_grayscale", {"when-args 1 prompt", "when-args 1 read-byte", "when-args 1 print \\nkey taken\\n",
                               "when-args 2 print no viewer: ", "when-args 2 print-arg 2", "when-args 2 print \\n"});
    runner::run_result run;
    // Windows always has its desktop: there is no run without a display there.
    if (!harness::under_wine()) {
        run = tour({"--program", "bmp_grayscale"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr("sample.bmp off\n    no viewer: off\n"));
    }

    run = tour({"--program", "bmp_grayscale"}, harness::under_wine() ? std::getenv("DISPLAY") : ":tour-test");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("    Enterキーを押せば終わります...\n    key taken\n  [status 0]\n"));
    EXPECT_THAT(run.out, HasSubstr("(the tour pressed Enter in the console)"));

    run = tour({"--program", "bmp_grayscale", "--no-viewer"}, ":tour-test");
    EXPECT_THAT(run.out, HasSubstr("    no viewer: off\n"));
    EXPECT_THAT(run.out, Says("--no-viewer was given"));
}

// A page that cannot be written is found before any program runs.
struct page_target_case {
    const char* name;
    std::string (*target)(const fs::path& dir);
    const char* reason;
};

class TourPageTarget : public TourRun, public testing::WithParamInterface<page_target_case> {};

TEST_P(TourPageTarget, IsRefusedWithItsReasonBeforeTheTourStarts)
{
    const auto run = tour({"--program", "mode_banner", "--html", GetParam().target(bin_.path())});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("tour: cannot write the page to "));
    EXPECT_THAT(run.err, HasSubstr(GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TourPageTarget,
    testing::Values(page_target_case{"folder_missing",
                                     [](const fs::path& dir) { return (dir / "gone" / "page.html").string(); },
                                     "(a new file in "},
                    page_target_case{"a_folder", [](const fs::path& dir) { return dir.string(); }, "it is a folder"}),
    [](const testing::TestParamInfo<page_target_case>& info) { return std::string(info.param.name); });

// A folder given for the timelines that holds no clang build is refused as early.
TEST_F(TourRun, RefusesTimelinesFromAFolderWithoutTheirToolBeforeTheTourStarts)
{
    const auto run = tour(
        {"--program", "mode_banner", "--html", (bin_ / "page.html").string(), "--timelines", bin_.path().string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("--timelines " + bin_.path().string() + ": "));
    EXPECT_FALSE(fs::exists(bin_ / "page.html"));
}

TEST_F(TourRun, ReplacesAnEarlierPageOnlyWhenTheNewOneIsWhole)
{
    stand_in("loop_early_leave", {"exit 0"});
    const fs::path target = bin_ / "page.html";
    std::ofstream(target) << "earlier page";
    const auto run = tour({"--program", "loop_early_leave", "--html", target.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string page = harness::read_file(target);
    EXPECT_THAT(page, HasSubstr("<!DOCTYPE html>"));
    // Nothing is left beside it.
    for (const auto& entry : fs::directory_iterator(bin_.path())) {
        EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".tour-")));
    }
}

// Ended by a signal mid-tour, the tour leaves no scratch folder and ends with that signal.
TEST_F(TourRun, LeavesNoScratchWhenASignalEndsIt)
{
    if (harness::under_wine()) {
        GTEST_SKIP() << "a POSIX signal does not reach a Windows program";
    }
    stand_in("loop_early_leave", {"sleep 20000"});
    const harness::scratch_dir temporary{"tour-signal-test"};
    // The page's new file goes beside it, in the same folder: it must go too.
    auto options = tour_options({"--program", "loop_early_leave", "--html", (temporary / "page.html").string()});
    options.env["TMPDIR"] = temporary.path().string();
    harness::child tour_process("tour", options);
    ASSERT_TRUE(tour_process.wait_for_output("$ ", std::chrono::seconds(30))) << tour_process.output_so_far();
    // The scratch folder is there while the demo runs.
    EXPECT_FALSE(fs::is_empty(temporary.path()));
    ::kill(tour_process.pid(), SIGTERM);
    const auto run = tour_process.finish(std::chrono::seconds(30));
    EXPECT_EQ(run.signal, SIGTERM) << run.out << run.err;
    for (const auto& left : fs::directory_iterator(temporary.path())) {
        ADD_FAILURE() << "left behind: " << left.path();
    }
}

TEST_F(TourRun, ListsTheProgramsAndRefusesABadOption)
{
    auto run = tour({"--list"});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("  mode_banner "));
    EXPECT_THAT(run.out, HasSubstr("  loop_pair_3 "));
    EXPECT_THAT(run.out, HasSubstr(harness::under_wine() ? "(not in this folder)" : "(not built yet)"));

    run = tour({"--threads", "many"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("tour: --threads takes a whole number"));
}

}  // namespace
