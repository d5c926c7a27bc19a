// The watch of a learner's run: /proc read every watch_every, the program's
// threads counted and released at its end, its work over the last second
// weighed, and where its threads sleep read from their stacks.
#include "run_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "command_words.h"
#include "process_tree.h"

namespace lab {

namespace {

// The thread's id in the innermost PID namespace (the last NSpid number),
// which is the id the program itself sees; the id itself outside any.
int inner_tid(int pid, int tid)
{
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("NSpid:", 0) == 0) {
            std::istringstream ids(line.substr(6));
            int id = 0, last = tid;
            while (ids >> id) {
                last = id;
            }
            return last;
        }
    }
    return tid;
}

// The observer's file: the thread ids it names, and whether the program is
// held at its end. Only whole lines count.
std::vector<int> named_threads(const std::string& text, bool& at_end)
{
    std::vector<int> ids;
    at_end = false;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        if (line == "end") {
            at_end = true;
        } else if (!line.empty()) {
            ids.push_back(std::atoi(line.c_str()));
        }
    }
    return ids;
}

// The return addresses into the program's own file on a sleeping thread's
// stack: its stack pointer comes from /proc/PID/task/TID/syscall, which only
// a thread blocked in a system call shows, the words above it from
// /proc/PID/mem, and the program's executable mappings from /proc/PID/maps.
// A word that points into them is taken as a return address; the first
// that the debug information puts in the learner's file is where it waits.
std::vector<std::uint64_t> stack_offsets(int pid, int tid)
{
    const std::string base_path = "/proc/" + std::to_string(pid);
    std::istringstream call(read_file(base_path + "/task/" + std::to_string(tid) + "/syscall"));
    std::vector<std::string> fields;
    for (std::string field; call >> field;) {
        fields.push_back(field);
    }
    std::vector<std::uint64_t> offsets;
    if (fields.size() < 3 || fields[0] == "running") {
        return offsets;
    }
    const std::uint64_t sp = std::strtoull(fields[fields.size() - 2].c_str(), nullptr, 16);
    char exe[4096];
    const ssize_t length = readlink((base_path + "/exe").c_str(), exe, sizeof exe - 1);
    if (length <= 0) {
        return offsets;
    }
    const std::string program(exe, static_cast<std::size_t>(length));
    struct range {
        std::uint64_t from, to;
    };
    std::vector<range> code;
    std::uint64_t load = 0;
    bool load_known = false;
    std::istringstream maps(read_file(base_path + "/maps"));
    for (std::string line; std::getline(maps, line);) {
        std::istringstream parts(line);
        std::string span, perms, offset, device, inode, path;
        parts >> span >> perms >> offset >> device >> inode;
        std::getline(parts >> std::ws, path);
        if (path != program) {
            continue;
        }
        const std::uint64_t from = std::strtoull(span.c_str(), nullptr, 16);
        const std::uint64_t to = std::strtoull(span.c_str() + span.find('-') + 1, nullptr, 16);
        if (!load_known) {
            load = from - std::strtoull(offset.c_str(), nullptr, 16);
            load_known = true;
        }
        if (perms.find('x') != std::string::npos) {
            code.push_back({from, to});
        }
    }
    const int memory = open((base_path + "/mem").c_str(), O_RDONLY);
    if (memory < 0) {
        return offsets;
    }
    std::uint64_t words[2048];
    const ssize_t got = pread(memory, words, sizeof words, static_cast<off_t>(sp));
    close(memory);
    for (ssize_t n = 0; n < got / 8 && offsets.size() < 12; ++n) {
        for (const auto& one : code) {
            if (words[n] >= one.from && words[n] < one.to) {
                offsets.push_back(words[n] - load - 1);  // the call, not the instruction after it
            }
        }
    }
    return offsets;
}

}  // namespace

std::vector<process_sample> program_part(const std::vector<process_sample>& tree, bool sandboxed)
{
    if (!sandboxed || tree.empty()) {
        return tree;
    }
    // The tree is read root first: the sandbox's outer bwrap.
    std::vector<process_sample> program;
    for (std::size_t n = 1; n < tree.size(); ++n) {
        const int inner = inner_tid(tree[n].pid, tree[n].pid);
        if (inner != 1 && inner != 2) {
            program.push_back(tree[n]);
        }
    }
    return program;
}

bool watch_run(run_watch& state, int pid)
{
    return watch_run(state, read_process_tree(pid));
}

bool watch_run(run_watch& state, const std::vector<process_sample>& tree)
{
    using namespace std::chrono;
    if (tree.empty()) {
        return true;
    }

    // The team: each thread the observer names counts once it is found
    // among the live threads of the tree. Ids are compared as the program
    // sees them, from inside its PID namespace.
    bool at_end = false;
    const auto named = named_threads(read_file(state.team_file), at_end);
    bool unknown = false;
    for (int id : named) {
        unknown = unknown || state.seen.count(id) == 0;
    }
    if (unknown) {
        std::set<int> live;
        for (const auto& process : tree) {
            for (const auto& thread : process.threads) {
                live.insert(inner_tid(process.pid, thread.tid));
            }
        }
        for (int id : named) {
            if (live.count(id) > 0) {
                state.seen.insert(id);
            }
        }
    }
    state.team = static_cast<int>(state.seen.size());
    if (at_end) {
        // Read: let it end, by emptying the file (inside a sandbox it is a
        // bound file, which the program would still see if it were removed).
        // A program waiting here is not asleep.
        state.held = true;
        if (std::FILE* emptied = std::fopen(state.team_file.c_str(), "w")) {
            std::fclose(emptied);
        }
        state.looks.clear();
        state.asleep = false;
        return true;
    }

    run_watch::look now{steady_clock::now(), cpu_ticks_of(tree), false};
    for (const auto& process : tree) {
        for (const auto& thread : process.threads) {
            now.running = now.running || thread.state == 'R' || thread.state == 'D';
        }
    }
    state.looks.push_back(now);
    std::erase_if(state.looks, [&](const run_watch::look& old) { return now.at - old.at > 3 * hang_window; });

    // Asleep: every look of the last window saw no thread run, and the tree
    // gained at most 2% of one processor's time over it (a timer's wake-up).
    std::size_t first = state.looks.size() - 1;
    while (first > 0 && now.at - state.looks[first - 1].at <= hang_window) {
        --first;
    }
    const auto span = duration<double>(now.at - state.looks[first].at).count();
    bool asleep = span >= 0.8 * duration<double>(hang_window).count();
    for (std::size_t n = first; n < state.looks.size() && asleep; ++n) {
        asleep = !state.looks[n].running;
    }
    const double allowed = std::max(1.0, 0.02 * span * static_cast<double>(ticks_per_second()));
    asleep = asleep && static_cast<double>(now.ticks - state.looks[first].ticks) <= allowed;
    if (!asleep) {
        state.asleep = false;
        state.asleep_seconds = 0;
        return true;
    }
    if (!state.asleep) {
        state.asleep_since = state.looks[first].at;
        state.waits.clear();
        for (const auto& process : tree) {
            for (const auto& thread : process.threads) {
                state.waits.push_back({thread.tid, thread.wait_channel, stack_offsets(process.pid, thread.tid)});
            }
        }
    }
    state.asleep = true;
    state.asleep_seconds = duration<double>(now.at - state.asleep_since).count();
    return state.asleep_seconds < duration<double>(hang_stop).count();
}

}  // namespace lab
