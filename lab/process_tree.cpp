// Reads a process tree from /proc: each process's stat for its parent, each
// thread's stat for its state and CPU time, wchan for where it sleeps, statm
// for resident memory.
#include "process_tree.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "command_words.h"

namespace lab {

namespace {

// The numeric entries of a /proc folder.
std::vector<int> numeric_entries(const std::string& dir)
{
    std::vector<int> ids;
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr) {
        // A process that has ended has no task folder, so its list of threads comes back empty.
        return ids;
    }
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        // The whole name must be a positive number: 42 is kept, self and 42a are not.
        if (end != entry->d_name && *end == '\0' && id > 0) {
            ids.push_back(static_cast<int>(id));
        }
    }
    closedir(folder);
    return ids;
}

// Serves processes and threads alike, since a thread's stat line has the same form.
struct stat_fields {
    std::string name;
    char state = '?';
    int parent = 0;
    std::uint64_t cpu_ticks = 0;
};

// A stat line is "pid (comm) state ppid ...": comm may hold spaces and
// parentheses, so the fields are counted from the last ')'.
bool parse_stat(const std::string& line, stat_fields& fields)
{
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    fields.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    std::vector<std::string> after;  // fields 3 onwards
    // Field 3 lands in after[0]. From "42 (a b) c) S 7 ..." the name is "a b) c", after[0] is S
    // and after[1] is the parent, 7.
    while (rest >> field && after.size() < 13) {
        after.push_back(field);
    }
    // An empty or cut line is refused here, before the fixed positions below are read.
    if (after.size() < 13) {
        return false;
    }
    fields.state = after[0].empty() ? '?' : after[0][0];
    fields.parent = std::atoi(after[1].c_str());
    // utime and stime are fields 14 and 15: after[11] and after[12].
    fields.cpu_ticks = std::strtoull(after[11].c_str(), nullptr, 10) + std::strtoull(after[12].c_str(), nullptr, 10);
    return true;
}

}  // namespace

// One pass over /proc records who is whose child; a walk down from root then reads the details.
// The two happen at different moments, so a process's CPU time can be slightly older than that of
// its threads.
std::vector<process_sample> read_process_tree(int root)
{
    std::map<int, std::vector<int>> children;
    std::map<int, stat_fields> stats;
    for (int pid : numeric_entries("/proc")) {
        stat_fields fields;
        if (parse_stat(read_file("/proc/" + std::to_string(pid) + "/stat"), fields)) {
            // Filed under the parent's number whether or not the parent has been seen yet, so the
            // order of the entries in /proc does not matter.
            children[fields.parent].push_back(pid);
            stats[pid] = fields;
        }
    }
    std::vector<process_sample> tree;
    if (stats.count(root) == 0) {
        return tree;
    }
    static const long page = sysconf(_SC_PAGESIZE);
    std::vector<int> next{root};
    // The list works as a stack: a process enters the tree before its children are taken up, which
    // keeps root first.
    while (!next.empty()) {
        const int pid = next.back();
        next.pop_back();
        const std::string base = "/proc/" + std::to_string(pid);
        process_sample process;
        process.pid = pid;
        process.parent = stats[pid].parent;
        process.name = stats[pid].name;
        process.cpu_ticks = stats[pid].cpu_ticks;
        std::istringstream statm(read_file(base + "/statm"));
        std::uint64_t size = 0, resident = 0;
        // statm counts pages: 250 resident pages of 4096 bytes make 1024000 bytes. When it cannot
        // be read, the memory stays 0.
        if (statm >> size >> resident) {
            process.rss_bytes = resident * static_cast<std::uint64_t>(page);
        }
        auto tids = numeric_entries(base + "/task");
        std::sort(tids.begin(), tids.end());
        for (int tid : tids) {
            const std::string task = base + "/task/" + std::to_string(tid);
            stat_fields fields;
            // A thread may end between the listing and this read; it is skipped and the others are
            // kept.
            if (!parse_stat(read_file(task + "/stat"), fields)) {
                continue;
            }
            thread_sample thread;
            thread.tid = tid;
            thread.cpu_ticks = fields.cpu_ticks;
            thread.state = fields.state;
            thread.wait_channel = read_file(task + "/wchan");
            process.threads.push_back(thread);
        }
        if (process.threads.empty()) {
            continue;  // ended while it was read
        }
        tree.push_back(process);
        for (int child : children[pid]) {
            next.push_back(child);
        }
    }
    return tree;
}

std::uint64_t cpu_ticks_of(const std::vector<process_sample>& tree)
{
    std::uint64_t ticks = 0;
    for (const auto& process : tree) {
        // The process's own count already covers its threads, so adding theirs would count the
        // time twice.
        ticks += process.cpu_ticks;
    }
    return ticks;
}

std::uint64_t rss_bytes_of(const std::vector<process_sample>& tree)
{
    std::uint64_t bytes = 0;
    for (const auto& process : tree) {
        // A page shared by several processes is counted in each of them, so the sum can exceed the
        // memory really used.
        bytes += process.rss_bytes;
    }
    return bytes;
}

// The maximum over processes, not the sum: processes with 4 and 8 threads give 8, and an empty
// tree gives 0.
int largest_thread_count(const std::vector<process_sample>& tree)
{
    std::size_t most = 0;
    for (const auto& process : tree) {
        most = std::max(most, process.threads.size());
    }
    return static_cast<int>(most);
}

long ticks_per_second()
{
    static const long ticks = sysconf(_SC_CLK_TCK);
    // The fallback keeps the result positive when sysconf fails, so a caller can divide by it.
    return ticks > 0 ? ticks : 100;
}

}  // namespace lab
