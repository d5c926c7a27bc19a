// The timeline of a run held against what the programs do for certain: the
// static schedules' plan exactly, every iteration of every loop once, the
// owners that dynamic_chunk_plan prints itself, a barrier after each loop of
// loop_pair_1 and none between the loops of loop_pair_nowait, the critical
// waits and the tasks; then the command, the script's answers before it
// builds anything, and the picture as a real browser reads it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runs.h"
#include "text.h"
#include "scratch.h"
#include "timeline.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Runs one program through timeline::run and returns its record. The checks are EXPECT because
// ASSERT needs a function that returns void, so after a failed run the caller still gets a record,
// perhaps an empty one. That is why the tests assert the number of loops or regions before they
// index into them.
timeline::record recorded(const std::string& program, int threads)
{
    timeline::run_options options;
    options.program = program;
    options.threads = threads;
    options.timeout = std::chrono::minutes(2);
    const auto result = timeline::run(options);
    EXPECT_TRUE(result.recorded) << program << ": " << result.error;
    EXPECT_EQ(result.status, 0) << program << ": " << result.err;
    EXPECT_TRUE(result.rec.bounds) << "the bounds shim was not loaded";
    return result.rec;
}

// The chunks of one loop: thread -> the (first, last) it ran, in order.
std::map<int, std::vector<std::pair<int64_t, int64_t>>> chunks_of(const timeline::record& rec, int loop)
{
    // A thread that ran no chunk of this loop gets no key, so comparing the whole map with an
    // expected one also checks which threads took part.
    std::map<int, std::vector<std::pair<int64_t, int64_t>>> by_thread;
    for (const auto& c : rec.chunks) {
        if (c.loop == loop) {
            by_thread[c.thread].push_back({c.first, c.last});
        }
    }
    // Sorted by first iteration, not by time, so a comparison does not depend on the order in
    // which the record lists the chunks.
    for (auto& [thread, list] : by_thread) {
        std::sort(list.begin(), list.end());
    }
    return by_thread;
}

// A static schedule with a chunk size deals its chunks round the team in thread order, so with 10
// iterations and 4 threads the owners are fixed and the record can be compared for equality
// instead of for plausibility.
TEST(TimelineStaticChunkPlan, AtFourThreadsTheTimelineIsExactlyItsSchedules)
{
    const auto rec = recorded("static_chunk_plan", 4);
    ASSERT_EQ(rec.loops.size(), 2u);
    EXPECT_EQ(rec.threads, 4);
    // static, 1: iteration k on thread k mod 4.
    std::map<int, std::vector<std::pair<int64_t, int64_t>>> one;
    // Gives thread 0 the chunks 0, 4 and 8, and thread 3 just 3 and 7. Each list is built in
    // ascending order, as chunks_of returns it.
    for (int k = 0; k < 10; ++k) {
        one[k % 4].push_back({k, k});
    }
    EXPECT_EQ(chunks_of(rec, 0), one);
    // static, 3: chunk c (iterations 3c to 3c + 2, the last one only 9) on thread c mod 4.
    std::map<int, std::vector<std::pair<int64_t, int64_t>>> three;
    // The last chunk is cut at the end of the loop: c = 3 starts at 9 and would end at 11, so min
    // makes it {9, 9}.
    for (int c = 0; c < 4; ++c) {
        three[c % 4].push_back({3 * c, std::min(3 * c + 2, 9)});
    }
    EXPECT_EQ(chunks_of(rec, 1), three);

    // The picture carries the same chunks, one element each.
    const std::string picture = timeline::svg(rec, "static_chunk_plan");
    // The raw string needs the delimiter "re" because the pattern itself contains a parenthesis
    // followed by a quote, which would end a plain raw string. The four attributes must stand in
    // this order with one space between them.
    const std::regex chunk(R"re(data-loop="(\d+)" data-thread="(\d+)" data-first="(\d+)" data-last="(\d+)")re");
    // Each chunk becomes "loop thread first last", for example "1 2 6 8" for the third chunk of
    // the second loop. The set makes the order of drawing irrelevant.
    std::set<std::string> drawn;
    for (std::sregex_iterator at(picture.begin(), picture.end(), chunk), end; at != end; ++at) {
        drawn.insert((*at)[1].str() + " " + (*at)[2].str() + " " + (*at)[3].str() + " " + (*at)[4].str());
    }
    std::set<std::string> expected;
    for (int k = 0; k < 10; ++k) {
        expected.insert("0 " + std::to_string(k % 4) + " " + std::to_string(k) + " " + std::to_string(k));
    }
    for (int c = 0; c < 4; ++c) {
        expected.insert("1 " + std::to_string(c) + " " + std::to_string(3 * c) + " " +
                        std::to_string(std::min(3 * c + 2, 9)));
    }
    EXPECT_EQ(drawn, expected);
    // Ten chunks of one iteration and four of up to three make 14. The sets above would hide a
    // chunk drawn twice; this count does not.
    EXPECT_EQ(harness::count_of(picture, "data-first="), 14);
}

// A program and the iteration counts its record must show. The length of the list is also the
// number of loops expected, so a loop added to a program needs an entry here.
struct coverage_case {
    std::string program;
    std::vector<int64_t> loops;  // each loop's iterations, in the order the loops start
};

// GoogleTest finds this by the argument's type and uses it to show the parameter, so a failure
// names the program.
void PrintTo(const coverage_case& tested, std::ostream* out)
{
    *out << tested.program;
}

// The parameter is a pair of program and thread count, as testing::Combine makes it: ten programs
// at three team sizes give 30 tests.
class TimelineEveryIteration : public testing::TestWithParam<std::tuple<coverage_case, int>> {};

// Checks that the chunks split each loop without gap or overlap, whoever ran them. That holds for
// any schedule and team size, so the same test serves static and dynamic loops.
TEST_P(TimelineEveryIteration, AppearsOnceInItsLoop)
{
    const auto& [tested, threads] = GetParam();
    const auto rec = recorded(tested.program, threads);
    ASSERT_EQ(rec.loops.size(), tested.loops.size());
    for (std::size_t n = 0; n < rec.loops.size(); ++n) {
        // A loop's index must equal its place in the list, since chunks refer to their loop by
        // that number and are matched with n below.
        EXPECT_EQ(rec.loops[n].index, static_cast<int>(n));
        EXPECT_EQ(rec.loops[n].count, tested.loops[n]) << "loop " << n;
        EXPECT_TRUE(rec.loops[n].known) << "loop " << n;
        // One tally per iteration of this loop, raised by each chunk that covers it.
        std::vector<int> runs(tested.loops[n], 0);
        for (const auto& c : rec.chunks) {
            if (c.loop != static_cast<int>(n)) {
                continue;
            }
            // These three stop the test instead of noting a failure, because first and last index
            // the tally below: a chunk outside 0 to count - 1 would write past the vector.
            ASSERT_LE(c.first, c.last);
            ASSERT_GE(c.first, 0);
            ASSERT_LT(c.last, tested.loops[n]);
            // Compared with the team the region really had, not with the number of threads asked
            // for.
            EXPECT_LT(c.thread, rec.regions[rec.loops[n].region].team);
            for (int64_t i = c.first; i <= c.last; ++i) {
                runs[i]++;
            }
        }
        // A 0 is an iteration missing from the record, a 2 one that two chunks claim.
        EXPECT_THAT(runs, testing::Each(1)) << "loop " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, TimelineEveryIteration,
    testing::Combine(testing::Values(coverage_case{"static_chunk_plan", {10, 10}},
                                     coverage_case{"dynamic_chunk_plan", {10, 10}},
                                     coverage_case{"loop_pair_1", {10, 10}}, coverage_case{"loop_pair_2", {10, 10}},
                                     coverage_case{"loop_pair_nowait", {10, 10}}, coverage_case{"guarded_sum_1", {100}},
                                     coverage_case{"private_copy_inout", {10}}, coverage_case{"reduction_sum", {100}},
                                     coverage_case{"schedule_balance", {400, 400, 400, 400}},
                                     coverage_case{"collapse_nest", {3, 12}}),
                     testing::Values(1, 2, 4)),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores in these names and requires them to
        // be unique, hence both parts: "loop_pair_1_4_threads".
        return std::get<0>(info.param).program + "_" + std::to_string(std::get<1>(info.param)) + "_threads";
    });

// Which thread takes a chunk of a dynamic schedule can change from run to run, so there is no
// fixed plan to compare with. The program's own output is the witness, and each record is held
// against the output of the very same run; three repeats give the owners a chance to differ.
TEST(TimelineDynamicChunkPlan, TheTimelineOwnersAreTheOnesTheProgramPrints)
{
    timeline::run_options options;
    options.program = "dynamic_chunk_plan";
    options.threads = 4;
    for (int repeat = 0; repeat < 3; ++repeat) {
        const auto result = timeline::run(options);
        ASSERT_TRUE(result.recorded) << result.error;
        std::vector<int> printed;
        for (const auto& line : runner::lines(result.out)) {
            int thread = -1;
            // The leading space in the format skips any white space, or none. Lines without a
            // thread number convert nothing and are passed over.
            if (std::sscanf(line.c_str(), " thread_num=%d", &thread) == 1) {
                printed.push_back(thread);
            }
        }
        ASSERT_EQ(printed.size(), 20u) << result.out;
        // Laid out as the program prints: the ten iterations of loop 0, then those of loop 1.
        // Iteration 3 of loop 1 stands at 13. An iteration that no chunk covers keeps -1 and makes
        // the comparison fail.
        std::vector<int> drawn(20, -1);
        std::set<std::pair<int64_t, int64_t>> three;
        for (const auto& c : result.rec.chunks) {
            for (int64_t i = c.first; i <= c.last; ++i) {
                drawn[10 * c.loop + i] = c.thread;
            }
            if (c.loop == 0) {
                EXPECT_EQ(c.first, c.last) << "dynamic, 1 hands out one iteration at a time";
            } else {
                three.insert({c.first, c.last});
            }
        }
        EXPECT_EQ(drawn, printed);
        // The same chunks as the static schedule of size 3, whoever took them.
        EXPECT_EQ(three, (std::set<std::pair<int64_t, int64_t>>{{0, 2}, {3, 5}, {6, 8}, {9, 9}}));
    }
}

// The waits of one thread in a region, as (begin, end).
std::vector<timeline::wait> waits_of(const timeline::record& rec, int region, int thread, timeline::wait_kind kind)
{
    // Copies the matching waits in the record's order; the result is empty if the thread had none
    // of that kind in the region.
    std::vector<timeline::wait> found;
    for (const auto& w : rec.waits) {
        if (w.region == region && w.thread == thread && w.kind == kind) {
            found.push_back(w);
        }
    }
    return found;
}

// For each chunk, its own thread must have a barrier wait that begins at or after the chunk's end.
// The search stays within the chunk's region, so a barrier of the second region cannot stand in
// for a missing one in the first.
TEST(TimelineLoopPair, EachLoopOfLoopPair1EndsInABarrierWait)
{
    const auto rec = recorded("loop_pair_1", 4);
    ASSERT_EQ(rec.regions.size(), 2u);
    for (const auto& c : rec.chunks) {
        const int region = rec.loops[c.loop].region;
        bool after = false;
        for (const auto& w : waits_of(rec, region, c.thread, timeline::wait_kind::barrier)) {
            after = after || w.begin >= c.end;
        }
        EXPECT_TRUE(after) << "thread " << c.thread << " of region " << region << " went on without a barrier";
    }
}

// For each thread, takes the stretch from the end of its last chunk of loop 0 to the start of its
// first chunk of loop 1, and checks that no wait of any kind begins there.
TEST(TimelineLoopPair, LoopPairNowaitWaitsNowhereBetweenItsLoops)
{
    const auto rec = recorded("loop_pair_nowait", 4);
    ASSERT_EQ(rec.loops.size(), 2u);
    for (int thread = 0; thread < 4; ++thread) {
        // -1 means that no chunk has been seen yet. The first becomes the latest end in loop 0,
        // the second the earliest begin in loop 1.
        int64_t first_done = -1, second_starts = -1;
        for (const auto& c : rec.chunks) {
            if (c.thread == thread && c.loop == 0) {
                first_done = std::max(first_done, c.end);
            }
            if (c.thread == thread && c.loop == 1 && (second_starts < 0 || c.begin < second_starts)) {
                second_starts = c.begin;
            }
        }
        // Every thread must have run a part of both loops, or there is no stretch to examine. A
        // thread without a chunk of loop 1 fails at the next line, where -1 is less than
        // first_done.
        ASSERT_GE(first_done, 0) << "thread " << thread;
        ASSERT_GE(second_starts, first_done) << "thread " << thread;
        for (const auto& w : rec.waits) {
            if (w.thread == thread) {
                EXPECT_FALSE(w.begin >= first_done && w.begin < second_starts)
                    << "thread " << thread << " waited at a " << timeline::wait_word(w.kind) << " between the loops";
            }
        }
        // The region's end still waits for both.
        EXPECT_FALSE(waits_of(rec, 0, thread, timeline::wait_kind::barrier).empty());
    }
}

// The loop has 100 iterations and each enters the critical section once, so the total must be 100
// however the iterations are shared out, including entries that find the section free.
TEST(TimelineWaits, GuardedSum1WaitsOnceAtTheCriticalSectionPerIteration)
{
    const auto rec = recorded("guarded_sum_1", 0);
    int critical = 0;
    for (const auto& w : rec.waits) {
        critical += w.kind == timeline::wait_kind::critical ? 1 : 0;
    }
    EXPECT_EQ(critical, 100);
}

TEST(TimelineTasks, TaskTreeRunsTwoTasksPerNode)
{
    const auto rec = recorded("task_tree", 4);
    // A set of task numbers, so that a task with more than one span counts once.
    std::set<int> tasks;
    for (const auto& s : rec.spans) {
        if (s.kind == timeline::span::task) {
            tasks.insert(s.number);
            EXPECT_LT(s.thread, 4);
        }
    }
    // Each of the 15 nodes makes a task for either child, also for a missing one.
    EXPECT_EQ(tasks.size(), 30u);
}

// The region is cut short by exit, so the record has to be complete without the region's normal
// end. Nothing is asked of the other iterations, since how many of them ran before the exit
// depends on timing.
TEST(TimelineRecord, AProgramThatEndsInsideItsRegionStillLeavesItsRecord)
{
    // loop_early_leave's thread with i = 5 calls exit inside the loop.
    const auto rec = recorded("loop_early_leave", 4);
    ASSERT_EQ(rec.regions.size(), 1u);
    EXPECT_EQ(rec.regions[0].team, 4);
    bool five = false;
    for (const auto& c : rec.chunks) {
        five = five || (c.first <= 5 && 5 <= c.last);
    }
    EXPECT_TRUE(five) << "the chunk that held i = 5 is missing";
}

// The command and the script.
class TimelineCommand : public testing::Test {
protected:
    // GoogleTest constructs the fixture anew for each test, so no two tests share a directory
    // object.
    harness::scratch_dir dir_{"timeline-test"};
};

TEST_F(TimelineCommand, PrintsOneLinePerThreadAndWritesThePicture)
{
    runner::run_options options;
    options.args = {"static_chunk_plan", "--threads", "4"};
    auto run = harness::run_program("timeline", options);
    ASSERT_EQ(run.status, 0) << run.err;
    auto lines = runner::lines(run.out);
    // One summary line and one line per thread, so thread t is at lines[t + 1]: lines[4] is thread
    // 3, which owns the last chunk of the static, 3 loop.
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_THAT(lines[0], testing::StartsWith("static_chunk_plan: 4 threads, 1 region, 2 loops"));
    EXPECT_THAT(lines[1], testing::StartsWith("thread 0: region 0 {"));
    EXPECT_THAT(lines[1], HasSubstr("loop 0 [0] [4] [8]"));
    EXPECT_THAT(lines[4], HasSubstr("loop 1 [9]"));

    const fs::path picture = fs::path(dir_.path()) / "static.svg";
    options.args = {"static_chunk_plan", "--threads", "4", "--svg", picture.string(), "--repeat", "2"};
    run = harness::run_program("timeline", options);
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(picture);
    std::stringstream text;
    text << in.rdbuf();
    // Both repeats go into the one picture: 2 x 14 chunks.
    EXPECT_EQ(harness::count_of(text.str(), "data-first="), 28);
    // The counts agree only if every wait drawn is a barrier; this program has no other kind to
    // show.
    EXPECT_EQ(harness::count_of(text.str(), "data-wait=\"barrier\""), harness::count_of(text.str(), "data-wait="));
}

// Status 2 stands for a command line that cannot be used, 1 for a program that is missing or
// leaves nothing to draw. Either way the reason goes to standard error and standard output stays
// empty, so a caller that reads the output gets no half answer.
TEST_F(TimelineCommand, RefusesWhatItCannotDraw)
{
    struct refusal {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const refusal cases[] = {
        {{}, 2, "which program?"},
        {{"static_chunk_plan", "--threads", "0"}, 2, "--threads needs"},
        {{"static_chunk_plan", "--svg"}, 2, "--svg needs"},
        {{"static_chunk_plan", "--frobnicate"}, 2, "unknown option"},
        {{"no_such_program"}, 1, "no program no_such_program"},
        {{"greet_os_threads"}, 1, "never started the tool"},
    };
    for (const auto& c : cases) {
        runner::run_options options;
        options.args = c.args;
        const auto run = harness::run_program("timeline", options);
        EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.args);
        EXPECT_THAT(run.err, HasSubstr(c.says)) << testing::PrintToString(c.args);
        EXPECT_EQ(run.out, "");
    }
}

// With no program on PATH at all the script can only answer what it knows
// without installing or building anything.
TEST_F(TimelineCommand, TheScriptAnswersBeforeItInstallsOrBuilds)
{
    struct answer {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const answer cases[] = {
        {{"--help"}, 0, "usage: scripts/timeline PROGRAM"},
        {{"static_chunk_plan", "--repeat", "x"}, 2, "--repeat needs a number"},
        {{}, 2, "which program?"},
        {{"a", "b"}, 2, "one program at a time"},
    };
    for (const auto& c : cases) {
        runner::run_options options;
        // The script is handed to bash as an argument and bash is named by its full path, because
        // the PATH set below leads nowhere and could not find either.
        options.args = {std::string(COLLECTION_SOURCE_DIR) + "/scripts/timeline"};
        options.args.insert(options.args.end(), c.args.begin(), c.args.end());
        options.env["PATH"] = (fs::path(dir_.path()) / "nothing").string();
        const auto run = harness::run_program("/bin/bash", options);
        EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.args) << run.err;
        // Both streams are searched together, since the help and the refusals need not use the
        // same one.
        EXPECT_THAT(run.out + run.err, HasSubstr(c.says)) << testing::PrintToString(c.args);
    }
}

// Where headless Chromium is, or empty.
std::string find_chromium()
{
    // Goes through PATH in order, so an earlier directory wins over the preferred name in a later
    // one. An unset PATH is read as empty, since a string cannot be built from a null pointer.
    std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(path, dir, ':');) {
        for (const char* name : {"chromium", "chromium-browser"}) {
            if (access((fs::path(dir) / name).c_str(), X_OK) == 0) {
                return (fs::path(dir) / name).string();
            }
        }
    }
    return "";
}

// Checks the picture with a parser the project did not write: Chromium loads the file and prints
// the document it built from it. A machine without Chromium skips the test instead of failing it.
TEST_F(TimelineCommand, ThePictureRendersInABrowser)
{
    const std::string chromium = find_chromium();
    if (chromium.empty()) {
        GTEST_SKIP() << "no chromium on PATH: the picture was not rendered";
    }
    const fs::path picture = fs::path(dir_.path()) / "dynamic.svg";
    runner::run_options options;
    options.args = {"dynamic_chunk_plan", "--threads", "4", "--svg", picture.string()};
    ASSERT_EQ(harness::run_program("timeline", options).status, 0);

    // A closed network: no background traffic. As root Chromium starts only without its sandbox.
    const fs::path dom = fs::path(dir_.path()) / "dom.html";
    // The single quotes keep paths with spaces whole for the shell. The profile lies in the
    // scratch directory, so the user's own profile is not touched. The document goes to a file and
    // the browser's messages are dropped.
    std::string command = "'" + chromium + "'" + (geteuid() == 0 ? " --no-sandbox" : "") +
                          " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --user-data-dir='" +
                          (fs::path(dir_.path()) / "profile").string() + "' --dump-dom 'file://" + picture.string() +
                          "' 2>/dev/null >'" + dom.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(dom);
    std::stringstream text;
    text << in.rdbuf();
    // A document the browser could not read shows its parser's error instead.
    EXPECT_THAT(text.str(), testing::Not(HasSubstr("parsererror")));
    EXPECT_THAT(text.str(), HasSubstr("<svg"));
    // Dynamic chunks of one and of three iterations are as many as static ones, 10 + 4, whichever
    // threads took them.
    EXPECT_EQ(harness::count_of(text.str(), "data-first="), 14);
    // At least one barrier wait for each of the four threads; the exact number is left open.
    EXPECT_GE(harness::count_of(text.str(), "data-wait=\"barrier\""), 4);
}

}  // namespace
