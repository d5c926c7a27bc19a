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
#include <sstream>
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
    if (!platform::open_output(path.c_str(), file, bytes.size())) {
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

ino_t inode_of(const fs::path& path)
{
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_ino;
}

// A sticky directory such as /tmp lets nobody but the owner rename over a
// file, even one that others may write: that file is written in place, as a
// program that opened it would.
TEST(Files, AnotherUsersWritableFileInAStickyDirectoryIsWrittenInPlace)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    open_scratch dir;
    fs::permissions(dir.path(), fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    const fs::path theirs = dir / "theirs.wav";
    write_file(theirs, old_bytes);
    ASSERT_EQ(chown(theirs.c_str(), 1, 1), 0);  // daemon's, not the saver's
    fs::permissions(theirs, fs::perms(0666), fs::perm_options::replace);
    const ino_t before = inode_of(theirs);

    EXPECT_TRUE(saved_as_unprivileged([&] { return save(theirs.string()); }));
    EXPECT_EQ(read_file(theirs), new_bytes);
    EXPECT_EQ(inode_of(theirs), before) << "written in place";
    EXPECT_THAT(names_in(dir.path()), ElementsAre("theirs.wav"));

    // Shorter than what it had: cut behind what was written.
    EXPECT_TRUE(saved_as_unprivileged([&] { return save(theirs.string(), old_bytes); }));
    EXPECT_EQ(read_file(theirs), old_bytes);
}

// The steps of a save in place on a full disk, in a child process that has a
// small file system of its own; each failure ends it with its own status.
enum full_disk_step { full_disk_passed, cannot_mount, not_filled, saved_anyway, old_content_lost, not_saved_later };

int save_in_place_on_a_full_disk(const fs::path& mount_point)
{
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=256k,mode=0777") != 0) {
        return cannot_mount;
    }
    const fs::path locked = mount_point / "locked";
    fs::create_directory(locked);
    const std::string old_recording = wav_files::random_bytes(30000, 5);
    write_file(locked / "open.wav", old_recording);
    fs::permissions(locked / "open.wav", fs::perms(0666), fs::perm_options::replace);
    fs::permissions(locked, fs::perms(0555), fs::perm_options::replace);
    // Everything else the file system holds.
    std::FILE* filler = std::fopen((mount_point / "filler").c_str(), "wb");
    const std::string block(4096, 'f');
    while (filler != nullptr && std::fwrite(block.data(), block.size(), 1, filler) == 1 && std::fflush(filler) == 0) {}
    if (filler == nullptr) {
        return not_filled;
    }
    std::fclose(filler);
    if (saved_as_unprivileged([&] { return save((locked / "open.wav").string()); })) {
        return saved_anyway;
    }
    if (read_file(locked / "open.wav") != old_recording) {
        return old_content_lost;
    }
    fs::remove(mount_point / "filler");
    if (!saved_as_unprivileged([&] { return save((locked / "open.wav").string()); }) ||
        read_file(locked / "open.wav") != new_bytes) {
        return not_saved_later;
    }
    return full_disk_passed;
}

// Written in place, a save first reserves its whole size: on a disk without
// that room it is refused before it writes, and the old content stays whole.
TEST(Files, WritingInPlaceOnAFullDiskKeepsTheOldContent)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can mount the small file system this needs";
    }
    scratch_dir dir;
    const pid_t child = fork();
    if (child == 0) {
        _exit(save_in_place_on_a_full_disk(dir.path()));
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == cannot_mount) {
        GTEST_SKIP() << "no small tmpfs could be mounted here (" << dir.path() << ")";
    }
    EXPECT_NE(WEXITSTATUS(status), not_filled);
    EXPECT_NE(WEXITSTATUS(status), saved_anyway) << "saved on a full disk";
    EXPECT_NE(WEXITSTATUS(status), old_content_lost);
    EXPECT_NE(WEXITSTATUS(status), not_saved_later) << "not saved once there was room";
    EXPECT_EQ(WEXITSTATUS(status), full_disk_passed);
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

// When a process started, in clock ticks since the machine did: the 22nd
// field of /proc/<pid>/stat, behind the name in parentheses.
std::uint64_t process_start(pid_t process)
{
    const std::string stat = read_file("/proc/" + std::to_string(process) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    for (int n = 3; n < 22; ++n) {
        fields >> field;
    }
    std::uint64_t started = 0;
    fields >> started;
    return started;
}

TEST(Files, ASaveRemovesWhatAKilledSaveOfTheSameTargetLeft)
{
    scratch_dir dir;
    const std::string target = (dir / "song.wav").string();
    write_file(target, old_bytes);
    const std::string left = platform::unfinished_name(target, static_cast<unsigned long>(ended_process()), 0);
    const std::string running = platform::unfinished_name(target, static_cast<unsigned long>(getppid()), 3);
    const std::string other = platform::unfinished_name((dir / "other.wav").string(), 1, 0);
    // Ids that the system gave again, to a process that started later: this
    // one's, and its parent's.
    const std::string reused_own = platform::unfinished_name(target, static_cast<unsigned long>(getpid()), 1, 1);
    const std::string reused = platform::unfinished_name(target, static_cast<unsigned long>(getppid()), 2, 1);
    const std::string parents =
        platform::unfinished_name(target, static_cast<unsigned long>(getppid()), 4, process_start(getppid()));
    for (const std::string& name : {left, running, other, reused_own, reused, parents}) {
        write_file(name, "half a recording");
    }
    ASSERT_TRUE(save(target));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(reused_own)) << "left by an earlier process of this id";
    EXPECT_FALSE(fs::exists(reused)) << "left by an earlier process of the parent's id";
    EXPECT_TRUE(fs::exists(parents)) << "a running save's file, with its start";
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
