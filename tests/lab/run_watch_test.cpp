// The lab's watch of a running program, on programs of the system itself:
// one that sleeps hangs, one that works does not, however long either takes,
// and the threads a team file names count only when they are the program's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "command_words.h"
#include "program_run.h"
#include "run_watch.h"
#include "scratch.h"
#include "wine.h"

namespace {

struct watched {
    runner::run_result run;
    lab::run_watch state;
};

watched watch(const std::string& script, const std::string& team_file, std::chrono::milliseconds limit)
{
    watched seen;
    seen.state.team_file = team_file;
    runner::run_options options;
    options.args = {"-c", script};
    options.env["TEAM"] = team_file;
    options.timeout = limit;
    options.watch = [&seen](int pid) { return lab::watch_run(seen.state, pid); };
    options.watch_every = lab::watch_every;
    seen.run = runner::run_program("/bin/sh", options);
    return seen;
}

class RunWatch : public testing::Test {
protected:
    void SetUp() override
    {
        if (harness::under_wine()) {
            GTEST_SKIP() << "the lab runs on this machine only";
        }
    }
    harness::scratch_dir dir_{"run-watch-test"};
};

TEST_F(RunWatch, ASleeperHangsAndIsStoppedThere)
{
    const auto seen = watch("exec sleep 60", (dir_.path() / "team").string(), std::chrono::seconds(20));
    EXPECT_TRUE(seen.run.watch_stopped);
    EXPECT_FALSE(seen.run.timed_out);
    EXPECT_TRUE(seen.state.asleep);
    EXPECT_GE(seen.state.asleep_seconds, 1.0);
    ASSERT_FALSE(seen.state.waits.empty());
}

TEST_F(RunWatch, AWorkerIsNeverAHangEvenAtItsLimit)
{
    const auto seen = watch("while :; do :; done", (dir_.path() / "team").string(), std::chrono::seconds(3));
    EXPECT_TRUE(seen.run.timed_out);
    EXPECT_FALSE(seen.run.watch_stopped);
    EXPECT_FALSE(seen.state.asleep);
}

// A program that names threads that are not its own, and says it is at its
// end: none of them counts, and it is let go at once.
TEST_F(RunWatch, NamedThreadsCountOnlyWhenTheyAreTheProgramsOwn)
{
    const std::string team = (dir_.path() / "team").string();
    const auto seen = watch("printf '1\\n%d\\nend\\n' $PPID > \"$TEAM\"; while [ -s \"$TEAM\" ]; do :; done", team,
                            std::chrono::seconds(20));
    EXPECT_FALSE(seen.run.timed_out);
    EXPECT_EQ(seen.run.status, 0);
    EXPECT_TRUE(seen.state.held);
    EXPECT_EQ(seen.state.team, 0);
    // Emptied, not removed: inside a sandbox the file is bound in from here.
    std::error_code unread;
    EXPECT_EQ(std::filesystem::file_size(team, unread), 0u);
}

TEST_F(RunWatch, ItsOwnThreadCounts)
{
    const std::string team = (dir_.path() / "team").string();
    const auto seen = watch("printf '%d\\nend\\n' $$ > \"$TEAM\"; while [ -s \"$TEAM\" ]; do :; done", team,
                            std::chrono::seconds(20));
    EXPECT_TRUE(seen.state.held);
    EXPECT_EQ(seen.state.team, 1);
}

// The watch reads /proc files of processes that may end while it reads them,
// where a read fails (ESRCH; EIO for /proc/self/mem at its start): the lab
// takes what it got and goes on, never ends on it.
TEST(LabFiles, AFileWhoseReadFailsGivesWhatWasRead)
{
    SKIP_UNDER_WINE("the lab runs on this machine only");
    std::string bytes = "not read";
    EXPECT_NO_THROW(bytes = lab::read_file("/proc/self/mem"));
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(lab::read_file("/no/such/file"), "");
}

}  // namespace
