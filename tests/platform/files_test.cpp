// The safe save of the platform layer, through its own calls: every target a
// plain write handles, the user's file whole on every failure, and nothing
// left beside it, also when the program is ended halfway.
#include "platform/files.h"
#include "case_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "scratch.h"
#include "text.h"
#include "wav_files.h"

namespace {

namespace fs = std::filesystem;
using harness::PrintTo;
using harness::read_file;
using harness::scratch_dir;
using harness::write_file;
using testing::ElementsAre;
using testing::ElementsAreArray;

const std::string old_bytes = "the user's recording";
const std::string new_bytes = wav_files::random_bytes(70000, 17);

bool save(const std::string& path, const std::string& bytes = new_bytes)
{
    platform::output_file file;
    if (!platform::open_output(path.c_str(), file)) {
        return false;
    }
    if (std::fwrite(bytes.data(), bytes.size(), 1, file.stream) != 1) {
        platform::abandon_output(file);
        return false;
    }
    return platform::finish_output(file);
}

std::vector<std::string> names_in(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A user who owns nothing here: the test's own when it is not root, else
// "nobody" in a child process, for which root's rights would hide the case.
bool saved_as_unprivileged(const std::function<bool()>& saving)
{
    if (geteuid() != 0) {
        return saving();
    }
    const pid_t child = fork();
    if (child == 0) {
        const bool dropped = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
        _exit(dropped ? (saving() ? 0 : 1) : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not give up root";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A scratch directory that every user may enter.
struct open_scratch : scratch_dir {
    open_scratch() { fs::permissions(path(), fs::perms::all, fs::perm_options::replace); }
};

// Symbolic links in front of the target: the file they name in the end is
// written, created when it is missing, and every link stays a link.
struct link_case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it names
    bool file_exists;
    std::string file;  // the file written in the end
};

class SaveThroughLinks : public testing::TestWithParam<link_case> {};

TEST_P(SaveThroughLinks, WritesTheFileTheyNameAndKeepsThem)
{
    const link_case& test = GetParam();
    scratch_dir dir;
    fs::create_directory(dir / "sub");
    if (test.file_exists) {
        write_file(dir / test.file, old_bytes);
    }
    for (const auto& [link, named] : test.links) {
        fs::create_symlink(named, dir / link);
    }
    ASSERT_TRUE(save((dir / test.links.front().first).string()));
    EXPECT_EQ(read_file(dir / test.file), new_bytes);
    for (const auto& [link, named] : test.links) {
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
        EXPECT_EQ(fs::read_symlink(dir / link), named) << link;
    }
    std::vector<std::string> expected{"sub"};
    for (const auto& [link, named] : test.links) {
        expected.push_back(link);
    }
    if (test.file.find('/') == std::string::npos) {
        expected.push_back(test.file);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_THAT(names_in(dir.path()), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveThroughLinks,
    testing::Values(link_case{"to_a_file", {{"link.wav", "real.wav"}}, true, "real.wav"},
                    link_case{"dangling", {{"link.wav", "real.wav"}}, false, "real.wav"},
                    link_case{"dangling_into_a_directory", {{"link.wav", "sub/real.wav"}}, false, "sub/real.wav"},
                    link_case{"chain_to_a_file", {{"a.wav", "b.wav"}, {"b.wav", "sub/real.wav"}}, true, "sub/real.wav"},
                    link_case{"dangling_chain", {{"a.wav", "b.wav"}, {"b.wav", "real.wav"}}, false, "real.wav"}),
    harness::row_name);

TEST(Files, ALoopOfLinksIsRefusedAndKept)
{
    scratch_dir dir;
    fs::create_symlink("b.wav", dir / "a.wav");
    fs::create_symlink("a.wav", dir / "b.wav");
    EXPECT_FALSE(save((dir / "a.wav").string()));
    EXPECT_EQ(fs::read_symlink(dir / "a.wav"), "b.wav");
    EXPECT_EQ(fs::read_symlink(dir / "b.wav"), "a.wav");
    EXPECT_THAT(names_in(dir.path()), ElementsAre("a.wav", "b.wav"));
}

TEST(Files, ATargetNameOf250BytesIsSaved)
{
    scratch_dir dir;
    const fs::path target = dir / std::string(250, 'n');
    write_file(target, old_bytes);
    ASSERT_TRUE(save(target.string()));
    EXPECT_EQ(read_file(target), new_bytes);
    EXPECT_EQ(names_in(dir.path()).size(), 1u);
}

// A save replaces the file at its path: another name of the same file keeps
// the old content, as a failed save keeps it at every name.
TEST(Files, AFileWithTwoNamesIsReplacedAtTheNameGiven)
{
    scratch_dir dir;
    write_file(dir / "take.wav", old_bytes);
    fs::create_hard_link(dir / "take.wav", dir / "backup.wav");
    ASSERT_TRUE(save((dir / "take.wav").string()));
    EXPECT_EQ(read_file(dir / "take.wav"), new_bytes);
    EXPECT_EQ(read_file(dir / "backup.wav"), old_bytes);
    EXPECT_EQ(fs::hard_link_count(dir / "backup.wav"), 1u);
}

TEST(Files, OwnerAndGroupAreKeptWherePermitted)
{
    scratch_dir dir;
    const fs::path target = dir / "theirs.wav";
    write_file(target, old_bytes);
    uid_t owner = geteuid();
    gid_t group = getegid();
    if (geteuid() == 0) {
        owner = 12345;
        group = 23456;
    } else {
        std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
        getgroups(static_cast<int>(groups.size()), groups.data());
        const auto other = std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != getegid(); });
        if (other == groups.end()) {
            GTEST_SKIP() << "the user has one group only, and is not root";
        }
        group = *other;
    }
    ASSERT_EQ(chown(target.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(save(target.string()));
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(target), new_bytes);
}

// A directory the user may not write: a writable file in it is written in
// place, which is all a plain write could do; a new file cannot be made.
TEST(Files, ADirectoryWithoutWriteLeavesOnlyWritingInPlace)
{
    open_scratch dir;
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    write_file(locked / "open.wav", old_bytes);
    write_file(locked / "closed.wav", old_bytes);
    fs::permissions(locked / "open.wav", fs::perms(0666), fs::perm_options::replace);
    fs::permissions(locked / "closed.wav", fs::perms(0444), fs::perm_options::replace);
    fs::permissions(locked, fs::perms(0555), fs::perm_options::replace);
    const auto inode = [](const fs::path& path) {
        struct stat info {};
        stat(path.c_str(), &info);
        return info.st_ino;
    };
    const ino_t before = inode(locked / "open.wav");

    EXPECT_TRUE(saved_as_unprivileged([&] { return save((locked / "open.wav").string()); }));
    EXPECT_EQ(read_file(locked / "open.wav"), new_bytes);
    EXPECT_EQ(inode(locked / "open.wav"), before) << "written in place";

    EXPECT_FALSE(saved_as_unprivileged([&] { return save((locked / "closed.wav").string()); }));
    EXPECT_EQ(read_file(locked / "closed.wav"), old_bytes);
    EXPECT_FALSE(saved_as_unprivileged([&] { return save((locked / "new.wav").string()); }));
    EXPECT_THAT(names_in(locked), ElementsAre("closed.wav", "open.wav"));
    fs::permissions(locked, fs::perms::owner_all, fs::perm_options::replace);
}

// A pid that no process has: one that has just ended and been reaped.
pid_t ended_process()
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
}

TEST(Files, ASaveRemovesWhatAKilledSaveOfTheSameTargetLeft)
{
    scratch_dir dir;
    const std::string target = (dir / "song.wav").string();
    write_file(target, old_bytes);
    const std::string left = platform::unfinished_name(target, static_cast<unsigned long>(ended_process()), 0);
    const std::string running = platform::unfinished_name(target, static_cast<unsigned long>(getppid()), 3);
    const std::string other = platform::unfinished_name((dir / "other.wav").string(), 1, 0);
    for (const std::string& name : {left, running, other}) {
        write_file(name, "half a recording");
    }
    ASSERT_TRUE(save(target));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(running)) << "a running save's file";
    EXPECT_TRUE(fs::exists(other)) << "another target's file";
    EXPECT_EQ(read_file(target), new_bytes);
}

// How the new file is made while the signal comes: unnamed where the system
// allows it, or with its name, as where it does not (here: /proc hidden from
// the saving process, so that an unnamed file could not be named later).
enum class new_file { unnamed, named };

struct signal_case {
    const char* name;
    int signal;
    new_file made;
    bool left;  // what a kill cannot clean up, which the next save removes
};

// Only as root, in a mount namespace of the child's own.
bool hide_proc()
{
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}

bool has_named_new_file(const fs::path& dir)
{
    const auto names = names_in(dir);
    return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name != "song.wav"; });
}

// The child's exit statuses when it is not ended by the signal.
constexpr int cannot_hide_proc = 5, save_failed = 3, wrong_kind_of_file = 6;

class SaveEndedBySignal : public testing::TestWithParam<signal_case> {};

TEST_P(SaveEndedBySignal, LeavesOnlyTheTarget)
{
    const signal_case& test = GetParam();
    scratch_dir dir;
    const std::string target = (dir / "song.wav").string();
    write_file(target, old_bytes);
    const pid_t child = fork();
    if (child == 0) {
        if (test.made == new_file::named && !hide_proc()) {
            _exit(cannot_hide_proc);
        }
        platform::output_file file;
        if (!platform::open_output(target.c_str(), file) ||
            std::fwrite(new_bytes.data(), new_bytes.size(), 1, file.stream) != 1 || std::fflush(file.stream) != 0) {
            _exit(save_failed);
        }
        if (has_named_new_file(dir.path()) != (test.made == new_file::named)) {
            _exit(wrong_kind_of_file);
        }
        raise(test.signal);
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == cannot_hide_proc) {
        GTEST_SKIP() << "/proc can be hidden from a process only by root";
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), test.signal);
    EXPECT_EQ(read_file(target), old_bytes);
    if (test.left) {
        EXPECT_EQ(names_in(dir.path()).size(), 2u);
        ASSERT_TRUE(save(target));
        EXPECT_EQ(read_file(target), new_bytes);
    }
    EXPECT_THAT(names_in(dir.path()), ElementsAre("song.wav"));
}

INSTANTIATE_TEST_SUITE_P(Files, SaveEndedBySignal,
                         testing::Values(signal_case{"unnamed_INT", SIGINT, new_file::unnamed, false},
                                         signal_case{"unnamed_TERM", SIGTERM, new_file::unnamed, false},
                                         signal_case{"unnamed_HUP", SIGHUP, new_file::unnamed, false},
                                         signal_case{"unnamed_KILL", SIGKILL, new_file::unnamed, false},
                                         signal_case{"named_INT", SIGINT, new_file::named, false},
                                         signal_case{"named_TERM", SIGTERM, new_file::named, false},
                                         signal_case{"named_HUP", SIGHUP, new_file::named, false},
                                         signal_case{"named_KILL", SIGKILL, new_file::named, true}),
                         harness::row_name);

}  // namespace
