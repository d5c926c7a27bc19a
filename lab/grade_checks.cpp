// A grade's checks, each in a child process of its own: started with the
// file's copy and its place in the queue, stopped with everything it
// started, and read back from the result it writes (result_json.h).
#include "grade_checks.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "command_words.h"
#include "queue.h"
#include "result_json.h"

namespace lab {

namespace {

// What a check that gave no verdict had found: the series it finished, from
// the result it wrote after each, when that can be read.
void keep_found(graded& got, const std::string& path)
{
    check_result read;
    if (std::string why; read_result_file(path, read, why)) {
        got.so_far = std::move(read);
    }
}

namespace fs = std::filesystem;

std::vector<pid_t> children_of(pid_t parent)
{
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) {
            continue;
        }
        // /proc/PID/stat: pid (name) state ppid ...; the name may hold spaces.
        const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent) {
            found.push_back(pid);
        }
    }
    closedir(proc);
    return found;
}

}  // namespace

pid_t start_check(const places& where, const exercise& entry, const check_options& chosen, const std::string& dir,
                  const submission& handed_in, const std::string& work)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    setpgid(0, 0);
    // Its place in the queue came with it.
    place_handed_down();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // The check names the file's paths from DIR, as the teacher sees them.
    places here = where;
    here.root = dir;
    here.file = dir + "/" + handed_in.path;
    here.build = work;
    // The grade's copy, made before any check ran: what a hand-in did since cannot change it.
    here.copy = work + "/handed-in/" + fs::path(handed_in.path).filename().string();
    // What it found so far is kept there too, for a check the grade must stop.
    check_options mine = chosen;
    mine.progress_file = result_path(work);
    const auto checked = check(here, entry, mine, nullptr);
    // The result lies beside the sandbox folder, never in it: no run sees it.
    std::string why;
    if (!write_result_file(result_path(work), checked, why)) {
        std::_Exit(100);
    }
    std::_Exit(static_cast<int>(checked.status));
}

std::string result_path(const std::string& work)
{
    return work + "/result.json";
}

graded finished_check(const std::string& path, int wait_status)
{
    graded got;
    got.result.status = not_decided;
    if (WIFSIGNALED(wait_status)) {
        got.result.reason = "the check itself was ended by signal " + std::to_string(WTERMSIG(wait_status));
        keep_found(got, path);
        return got;
    }
    if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) > not_decided) {
        got.result.reason = "the check itself failed (status " + std::to_string(WEXITSTATUS(wait_status)) + ")";
        keep_found(got, path);
        return got;
    }
    std::string why;
    check_result read;
    if (!read_result_file(path, read, why)) {
        got.result.reason = "not decided: the check's result cannot be read: " + why;
        return got;
    }
    // A result written while the check ran is no verdict, whatever its
    // status says: its series are shown, and nothing is decided.
    if (!read.complete) {
        got.result.reason = "not decided: the check ended before its verdict, with only its result so far";
        got.so_far = std::move(read);
        return got;
    }
    // The status it ended with is the verdict it wrote: a result that says
    // otherwise is not the one this check wrote.
    if (static_cast<int>(read.status) != WEXITSTATUS(wait_status)) {
        got.result.reason = "not decided: the check's result does not agree with how the check ended";
        return got;
    }
    got.result = std::move(read);
    got.checked = true;
    return got;
}

graded stopped_check(const std::string& path, check_status status, const std::string& reason)
{
    graded got;
    got.result.status = status;
    got.result.reason = reason;
    keep_found(got, path);
    return got;
}

// Ends a check and everything it started: its compilers, and the program
// under test, which the runner starts in a process group of its own.
void stop_tree(pid_t top)
{
    std::vector<pid_t> all = {top};
    for (std::size_t n = 0; n < all.size(); ++n) {
        for (pid_t child : children_of(all[n])) {
            all.push_back(child);
        }
    }
    for (pid_t pid : all) {
        kill(pid, SIGSTOP);
    }
    for (pid_t pid : all) {
        const pid_t group = getpgid(pid);
        if (group > 1 && group != getpgrp()) {
            kill(-group, SIGKILL);
        }
        kill(pid, SIGKILL);
    }
}

long resident_kib(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace lab
