// The runner's own promises: what it keeps of a stream, and that nothing a
// run starts outlives it, whether the run ends, reaches its time limit, or
// the tool that runs it is ended by a signal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "program_run.h"
#include "runs.h"
#include "scratch.h"
#include "text.h"
#include "wine.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

using harness::PrintTo;
using runner::kept_stream;

// A small part, so that every case is quick; the runner keeps default_part.
constexpr std::size_t part = 1000;

// A byte string that shows where each of its bytes came from.
std::string numbered(std::size_t size, std::size_t from = 0)
{
    std::string bytes(size, '\0');
    for (std::size_t n = 0; n < size; ++n) {
        // The letter depends only on the byte's place in the whole stream, so numbered(3, 25)
        // gives "zab", the same three bytes that stand at 25 to 27 of a longer string. Pieces made
        // with their offset therefore join up to numbered(total).
        bytes[n] = static_cast<char>('a' + (from + n) % 26);
    }
    return bytes;
}

struct stream_case {
    const char* name;
    std::size_t total;  // bytes appended
    // Must not be zero, since the append loop advances by it.
    std::size_t piece;  // in pieces of this many
};

class kept_stream_test : public testing::TestWithParam<stream_case> {};

TEST_P(kept_stream_test, KeepsTheFirstAndTheLastPartAndCountsTheRest)
{
    const auto& test = GetParam();
    kept_stream kept(part);
    for (std::size_t at = 0; at < test.total; at += test.piece) {
        // The last piece is cut to what remains: 5000 bytes in pieces of 3000 arrive as 3000 and
        // then 2000, and a total of 2000 with pieces of 4096 arrives as one piece of 2000.
        const std::string piece = numbered(std::min(test.piece, test.total - at), at);
        kept.append(piece.data(), piece.size());
    }
    const std::string all = numbered(test.total);
    // The limit is inclusive: 2000 bytes still come back whole, while 2001 leave one byte out and
    // bring in the mark.
    if (test.total <= 2 * part) {
        EXPECT_EQ(kept.left_out(), 0u);
        // Compared inside EXPECT_TRUE, so a failure prints the message and not two long strings.
        EXPECT_TRUE(kept.text() == all) << "the whole stream, unmarked";
        return;
    }
    // With 5000 bytes appended, 3000 are left out: bytes 0 to 999 and 4000 to 4999 stay, and the
    // mark gives the number 3000.
    const std::size_t left_out = test.total - 2 * part;
    EXPECT_EQ(kept.left_out(), left_out);
    const std::string mark = "\n[... " + std::to_string(left_out) + " bytes left out ...]\n";
    EXPECT_TRUE(kept.text() == all.substr(0, part) + mark + all.substr(test.total - part))
        << "the first and the last part, with the mark between them";
}

INSTANTIATE_TEST_SUITE_P(Runner, kept_stream_test,
                         testing::Values(stream_case{"short", 1000, 100},
                                         stream_case{"exactly_two_parts", 2 * part, 4096},
                                         stream_case{"one_byte_more", 2 * part + 1, 65536},
                                         stream_case{"in_single_bytes", 2 * part + 3000, 1},
                                         stream_case{"in_pieces_of_a_block", 9 * part + 17, 65536},
                                         stream_case{"in_one_piece_larger_than_a_part", 5 * part, 3 * part}),
                         harness::row_name);

#ifndef _WIN32

// Whether process `pid` runs no more: it is gone, or ended and only its entry
// waits to be reaped.
bool gone(int pid)
{
    // Signal 0 delivers nothing and only asks whether the process exists. Any error but ESRCH,
    // such as a missing permission, means it is still there. The pid must be positive, because
    // kill takes zero and negative numbers as groups of processes.
    if (kill(pid, 0) != 0) {
        return errno == ESRCH;
    }
    const std::string stat = harness::read_file("/proc/" + std::to_string(pid) + "/stat");
    // The state letter follows the program's name in parentheses. The name may itself hold a ")",
    // so the last one is searched for: "12 (a) b) Z 1" is still read as a zombie.
    const auto name_end = stat.rfind(')');
    return name_end != std::string::npos && stat.compare(name_end, 3, ") Z") == 0;
}

// Gives -1 when the text is missing; callers must check for that before they pass the result to
// gone().
int left_pid(const std::string& out)
{
    const auto at = out.find("left ");
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + 5));
}

TEST(Runner, KeepsABoundedPartOfAProgramThatPrintsWithoutEnd)
{
    SKIP_UNDER_WINE("the runner's fixtures are built for Linux");
    runner::run_options options;
    options.timeout = std::chrono::seconds(3);
    const auto result = harness::run_program("endless_output", options);
    EXPECT_TRUE(result.timed_out);
    ASSERT_GT(result.out_left_out, 0u) << "in three seconds it prints more than two parts";
    // The 64 bytes are room for the mark, which takes 27 characters and at most 20 digits.
    EXPECT_LE(result.out.size(), 2 * kept_stream::default_part + 64);
    EXPECT_EQ(harness::count_of(result.out, " bytes left out ...]\n"), 1);
    EXPECT_NE(result.out.find("[... " + std::to_string(result.out_left_out) + " bytes left out ...]"),
              std::string::npos);
    EXPECT_EQ(result.out.rfind("line 0 of", 0), 0u) << "its first line is kept";
    // The peak covers the whole life of this test process, so tests that ran earlier in it count
    // too.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "kilobytes at the most";
}

// A watch sees the running child by its process id, and ends the run when it says so.
TEST(Runner, AWatchThatSaysStopEndsTheRun)
{
    SKIP_UNDER_WINE("the runner's fixtures are built for Linux");
    runner::run_options options;
    // Only a backstop: the watch is expected to end the run long before.
    options.timeout = std::chrono::seconds(60);
    options.watch_every = std::chrono::milliseconds(50);
    int calls = 0, seen = -1;
    options.watch = [&](int pid) {
        seen = pid;
        // True on the first two calls and false on the third, so a count of exactly 3 also shows
        // that the watch is not asked again after it said stop.
        return ++calls < 3;
    };
    const auto result = harness::run_program("endless_output", options);
    EXPECT_TRUE(result.watch_stopped);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(calls, 3);
    EXPECT_GT(seen, 0);
    EXPECT_NE(result.out.find("line 0 of"), std::string::npos) << "what it printed until then is kept";
}

struct leftover_case {
    const char* name;
    const char* how;  // leaves_behind's argument
};

// Every case goes through all the ways a run can end: by itself, at its time limit, and by a
// signal to the tool.
class leftover_test : public testing::TestWithParam<leftover_case> {};

TEST_P(leftover_test, EndsWithTheRun)
{
    SKIP_UNDER_WINE("the runner's fixtures are built for Linux");
    runner::run_options options;
    options.args = {GetParam().how};
    const auto result = harness::run_program("leaves_behind", options);
    EXPECT_EQ(result.status, 0) << result.err;
    const int left = left_pid(result.out);
    ASSERT_GT(left, 0) << result.out;
    EXPECT_TRUE(gone(left)) << "process " << left << " outlived the run";
}

TEST_P(leftover_test, EndsAtTheTimeLimit)
{
    SKIP_UNDER_WINE("the runner's fixtures are built for Linux");
    harness::child program("leaves_behind", {{GetParam().how, "and wait"}});
    // The process id has to be printed before the limit of 100 milliseconds below is set, or there
    // would be nothing to check.
    ASSERT_TRUE(program.wait_for_output("\n", std::chrono::seconds(60)));
    const int left = left_pid(program.output_so_far());
    const auto result = program.finish(std::chrono::milliseconds(100));
    EXPECT_TRUE(result.timed_out);
    ASSERT_GT(left, 0) << result.out;
    EXPECT_TRUE(gone(left)) << "process " << left << " outlived the run";
}

TEST_P(leftover_test, EndsWhenTheToolThatRanItGetsASignal)
{
    SKIP_UNDER_WINE("the runner's fixtures are built for Linux");
    harness::scratch_dir dir("runner");
    const std::string cleaned = (dir / "cleaned").string();
    harness::child tool("signal_runner", {{cleaned, GetParam().how}});
    ASSERT_TRUE(tool.wait_for_output("\n", std::chrono::seconds(60)));
    int child = 0, left = 0;
    ASSERT_EQ(std::sscanf(tool.output_so_far().c_str(), "running %d left %d", &child, &left), 2)
        << tool.output_so_far();
    // The signal goes to the tool alone, not to its group, so the child and what it left behind
    // end only if the tool sees to it.
    kill(tool.pid(), SIGTERM);
    const auto result = tool.finish(std::chrono::seconds(60));
    EXPECT_EQ(result.signal, SIGTERM) << "it ends with the signal's status";
    EXPECT_EQ(harness::read_file(cleaned), "cleaned") << "its cleanup ran";
    EXPECT_TRUE(gone(child)) << "its child " << child << " outlived it";
    EXPECT_TRUE(gone(left)) << "what its child left, " << left << ", outlived it";
}

// setsid puts a process in a session and group of its own, where a signal to the child's group
// does not reach it; the second case covers that.
INSTANTIATE_TEST_SUITE_P(Runner, leftover_test,
                         testing::Values(leftover_case{"in_the_group", "grouped"},
                                         leftover_case{"detached_with_setsid", "detached"}),
                         harness::row_name);

TEST(Runner, RemovesTheRuntimeRegistrationOfAProgramItKilled)
{
    SKIP_UNDER_WINE("the runner's fixtures are built for Linux");
    harness::child program("leaves_behind", {{"registered"}});
    ASSERT_TRUE(program.wait_for_output("\n", std::chrono::seconds(60)));
    const std::string out = program.output_so_far();
    ASSERT_EQ(out.rfind("registered ", 0), 0u) << out;
    // Drops the 11 characters of "registered " and the closing line break: "registered /tmp/a\n"
    // has 18 characters, and the 6 from position 11 are "/tmp/a".
    const std::string file = out.substr(11, out.size() - 12);
    // The file must exist while the program runs, or its absence afterwards would prove nothing.
    ASSERT_EQ(access(file.c_str(), F_OK), 0) << file;
    EXPECT_TRUE(program.finish(std::chrono::milliseconds(100)).timed_out);
    EXPECT_NE(access(file.c_str(), F_OK), 0) << file << " is left behind";
}

#endif

}  // namespace
