// The tour as a learner starts it, against a directory of programs that the
// test lays out: real programs linked in, stand-ins for a race demonstration,
// and gaps for programs not built yet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runs.h"
#include "scratch.h"
#include "text.h"
#include "wine.h"

namespace {

namespace fs = std::filesystem;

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
        runner::run_options options;
        options.args = std::move(args);
        // The tour prints UTF-8 under every build (it has turned what the programs
        // printed into UTF-8 already), so its bytes are taken as they are, but
        // for the line ends of Windows.
        options.raw = true;
        options.env["COLLECTION_BIN_DIR"] = tour_path();
        // tour.exe starts the programs itself, with no launcher in front.
        options.unset_env = {"OMP_NUM_THREADS", "WAYLAND_DISPLAY", "COLLECTION_LAUNCHER"};
        // Windows always has a desktop, and Wine draws it on the X display.
        if (!display.empty()) {
            options.env["DISPLAY"] = display;
        } else if (!harness::under_wine()) {
            options.unset_env.push_back("DISPLAY");
        }
        auto run = harness::run_program("tour", options);
        run.out = runner::unix_line_ends(run.out);
        run.err = runner::unix_line_ends(run.err);
        return run;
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

bool says(const runner::run_result& run, const std::string& sentence)
{
    return flat(run.out).find(flat(sentence)) != std::string::npos;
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
    EXPECT_NE(run.out.find("== 1. Getting started (begin/) =="), std::string::npos);
    EXPECT_NE(run.out.find("-- mode_banner --\nLook for: "), std::string::npos);
    EXPECT_NE(run.out.find("$ " + tour_path("mode_banner") + "\n    OpenMP mode!\n  [status 0]\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("mode_banner_serial"), std::string::npos);
    EXPECT_EQ(run.out.find("== 2."), std::string::npos);
    EXPECT_NE(run.out.find("The tour is over."), std::string::npos);
}

TEST_F(TourRun, NumbersASubsystemAsTheFullTourDoes)
{
    stand_in("loop_pair_1", {"print b\\n"});
    const auto run = tour({"--program", "loop_pair_1"});
    EXPECT_NE(run.out.find("== 2. Synchronisation (sync/) =="), std::string::npos) << run.out;
    EXPECT_NE(tour({"--subsystem", "unparallel"}).out.find("== 6. Loops that resist"), std::string::npos);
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
    EXPECT_NE(run.out.find("    スレッド数=2\n  [status 0]\n"
                           "  In English (each Japanese line the first time it appears):\n"
                           "    スレッド数=7\n      = Number of threads=7\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(harness::count_of(run.out, "Number of threads"), 1);
    EXPECT_EQ(harness::count_of(run.out, "In English"), 1);

    run = tour({"--subsystem", "reference", "--no-gloss"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("    スレッド数=7\n"), std::string::npos);
    EXPECT_EQ(run.out.find("In English"), std::string::npos);
}

TEST_F(TourRun, ReportsAProgramNotBuiltYetAndGoesOn)
{
    auto run = tour({"--subsystem", "begin"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("    hello openMP!\n"), std::string::npos);
    EXPECT_NE(run.out.find("-- split_three_blocks --\n(not built yet: "), std::string::npos);
    EXPECT_NE(run.out.find("-- local_copies_threads --\n(not built yet: "), std::string::npos);
    EXPECT_NE(run.out.find("3 programs were not built yet and skipped."), std::string::npos);
    EXPECT_EQ(run.out.find("(sync/)"), std::string::npos);

    // The whole tour still ends well; a subsystem that has not landed at all takes one line.
    run = tour({});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("(unparallel/) ==\nThese programs show"), std::string::npos);
    EXPECT_NE(run.out.find("(none of its 10 programs is built yet, so the tour skips them)"), std::string::npos);
    EXPECT_NE(run.out.find("The tour is over."), std::string::npos);
}

TEST_F(TourRun, PassesTheThreadCountOnAndShowsIt)
{
    stand_in("loop_pair_1", {"print team=", "print-env OMP_NUM_THREADS", "print \\n"});
    const auto run = tour({"--program", "loop_pair_1", "--threads", "3"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("$ OMP_NUM_THREADS=3 "), std::string::npos);
    EXPECT_NE(run.out.find("    team=3\n"), std::string::npos);
}

TEST_F(TourRun, CountsHowOftenARaceShowedBesideItsGuardedForm)
{
    // Every other run garbles the b line; the guarded form is always right.
    stand_in("loop_pair_nowait_race",
             {"count count", "when-even print \\nb =   0", "when-odd print " + loop_pair_text(1)});
    stand_in("loop_pair_4", {"print " + loop_pair_text(1)});
    const auto run = tour({"--program", "loop_pair_nowait_race", "--repeat", "4", "--plain", "--threads", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("    (up to 4 runs)\n"), std::string::npos);
    EXPECT_NE(run.out.find("  run 1 of 4: race showed\n  run 2 of 4: right result\n"), std::string::npos) << run.out;
    EXPECT_TRUE(says(run, "The race showed in 2 of 4 runs; the right result came out in 2. (2 threads, from --threads"))
        << run.out;
    // The run shown is one that raced.
    EXPECT_NE(run.out.find("    b =   0\n    (the output ends without a line break)"), std::string::npos);
    EXPECT_TRUE(says(run, "loop_pair_4: right in 4 of 4 runs."));
}

TEST_F(TourRun, RunsAProgramWithItsSettingThenWithoutIt)
{
    link("cancel_search");
    const auto run = tour({"--program", "cancel_search", "--threads", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string path = tour_path("cancel_search");
    const auto with = run.out.find("$ OMP_CANCELLATION=true OMP_NUM_THREADS=2 " + path + "\n");
    const auto without = run.out.find("$ OMP_NUM_THREADS=2 " + path + "\n");
    ASSERT_NE(with, std::string::npos) << run.out;
    ASSERT_NE(without, std::string::npos) << run.out;
    EXPECT_LT(with, without);
    EXPECT_TRUE(says(run, "The same without OMP_CANCELLATION:"));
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
    EXPECT_TRUE(says(run, "The race did not show on this machine: all 2 runs gave the right result. (1 thread"))
        << run.out;
    EXPECT_TRUE(says(run, "Its guarded form, loop_pair_4, is not built yet."));
}

TEST_F(TourRun, ShowsProgressAsACounterThatRewritesItsLine)
{
    stand_in("loop_pair_4", {"print " + loop_pair_text(1)});
    const auto run = tour({"--program", "loop_pair_4", "--repeat", "2", "--counter"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\r\033[K  run 1 of 2: right result\r\033[K  run 2 of 2: right result\r\033[KRight in 2"),
              std::string::npos)
        << run.out;
    // Off a terminal, and without --counter, each step is a line of its own.
    EXPECT_NE(tour({"--program", "loop_pair_4", "--repeat", "2"}).out.find("  run 1 of 2: right result\n"),
              std::string::npos);
}

TEST_F(TourRun, AbridgesALongOutput)
{
    stand_in("extremes_worksplit", {"repeat 3000  min = -10000.\\n"});
    const auto run = tour({"--program", "extremes_worksplit", "--repeat", "1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("    [... 2976 more lines ...]\n"), std::string::npos) << run.out;
    EXPECT_EQ(harness::count_of(run.out, " min = -10000."), 24);  // the first and the last lines
}

TEST_F(TourRun, StopsARunAtTheBudgetAndJudgesWhatItPrinted)
{
    stand_in("extremes_blocks", {"forever", "print  diff=", "sleep 10", "print   20000.\\n"});
    const auto run = tour({"--program", "extremes_blocks", "--repeat", "3", "--budget", "1", "--plain"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("  run 1 of 3: right so far (stopped at the time limit)\n"), std::string::npos) << run.out;
    // Right until it was stopped is not right: the summary says so.
    EXPECT_TRUE(
        says(run, "Right so far in 1 of 1 run (stopped at the time limit). (4 threads, fixed by num_threads(4)"))
        << run.out;
    EXPECT_TRUE(says(run, "(one run was stopped at the time limit and judged by what it had printed until then)"));
    EXPECT_TRUE(says(run, "(stopped after 1 run of 3: the 1-second budget was spent"));
    EXPECT_NE(run.out.find(" diff=  20000.\n  [stopped at the time limit, still running, after "), std::string::npos);
    // The line it was printing when it was stopped is left out.
    EXPECT_EQ(run.out.find("(the output ends without a line break)"), std::string::npos);
}

TEST_F(TourRun, ShowsASilentProgramEndingWithStatusZero)
{
    stand_in("loop_early_leave", {"exit 0"});
    stand_in("loop_full_run", {"exit 3"});
    auto run = tour({"--program", "loop_early_leave"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("    (no output, as it should be)\n  [status 0]\n"), std::string::npos) << run.out;

    // A program that ends badly is marked, and the tour ends with a failure status.
    run = tour({"--program", "loop_full_run"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("  [status 3]\n  !! loop_full_run should have ended with status 0."), std::string::npos);
}

TEST_F(TourRun, MarksARaceDemonstrationThatEndsBadly)
{
    stand_in("chain_par", {"exit 3"});
    const auto run = tour({"--program", "chain_par", "--repeat", "2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(says(run, "!! 2 runs did not end as it should: the first ended with status 3.")) << run.out;
    EXPECT_TRUE(says(run, "1 program did not end as expected"));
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
    EXPECT_TRUE(says(run, "Right in ") || says(run, "Right so far in ")) << run.out;
    EXPECT_EQ(run.out.find("!!"), std::string::npos) << run.out;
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
    EXPECT_EQ(harness::count_of(run.out, "The centre is gone from both channels"), 2);
    EXPECT_NE(run.out.find("\n    voicecut_vec      "), std::string::npos);
    EXPECT_NE(run.out.find("\n    voicecut_vec_duo  "), std::string::npos);
    EXPECT_NE(run.out.find("The two output files are identical, byte for byte."), std::string::npos);
}

TEST_F(TourRun, MarksAConverterThatDoesNotRemoveTheCentre)
{
    // A stand-in that copies its input: the levels show that nothing was removed.
    stand_in("voicecut_vec", {"copy-args"});
    const auto run = tour({"--program", "voicecut_vec"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("100.0%  100.0%           100.0%  100.0%"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("!! These are not the levels of left minus right and right minus left."), std::string::npos);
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
        EXPECT_NE(run.out.find("sample.bmp off\n    no viewer: off\n"), std::string::npos) << run.out;
    }

    run = tour({"--program", "bmp_grayscale"}, harness::under_wine() ? std::getenv("DISPLAY") : ":tour-test");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("    Enterキーを押せば終わります...\n    key taken\n  [status 0]\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("(the tour pressed Enter in the console)"), std::string::npos);

    run = tour({"--program", "bmp_grayscale", "--no-viewer"}, ":tour-test");
    EXPECT_NE(run.out.find("    no viewer: off\n"), std::string::npos) << run.out;
    EXPECT_TRUE(says(run, "--no-viewer was given"));
}

TEST_F(TourRun, ListsTheProgramsAndRefusesABadOption)
{
    auto run = tour({"--list"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("  mode_banner "), std::string::npos);
    EXPECT_NE(run.out.find("  loop_pair_3 "), std::string::npos);
    EXPECT_NE(run.out.find("(not built yet)"), std::string::npos);

    run = tour({"--threads", "many"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("tour: --threads takes a whole number"), std::string::npos);
}

}  // namespace
