// The sandbox every build and every run of a learner's file goes through:
// bubblewrap (bwrap, the sandbox Flatpak uses) rather than namespace code of
// our own. Each build or run gets its own PID, network, IPC, UTS and mount
// namespaces, a new session, no capabilities, and ends with the lab
// (--die-with-parent): when its first process ends, or the runner ends it at
// its time limit or on Ctrl-C, the PID namespace ends with everything in it,
// setsid and double-forked children too.
//
// What it sees: the system read-only (/usr, the few files of /etc that
// loading and compiling read, the links of a merged /usr), /proc of its own
// namespace, a /dev of its own, and only the check's
// sandbox folder: src/ (the copy of the learner's file and its headers, read
// only), bin/ (the builds: written by the compilers, read-only for the runs)
// and two files, the team record and the status. /tmp, /dev/shm and the runs'
// working folder are small tmpfs of their own. Everything else the lab reads
// to decide lives outside the view.
//
// Inside, the lab's own program stands in front of the learner's (`lab
// --in-sandbox`): it sets the file size and process limits, starts the
// program, and writes how it ended to the status file, since bwrap folds a
// signal into a status (128 + N) that a program could also have chosen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "process_tree.h"
#include "program_run.h"

namespace lab {

struct limits {
    std::uint64_t memory_bytes = 0;  // resident memory of the whole sandbox: the program and its children
    std::uint64_t file_bytes = 0;    // one file, and each tmpfs of the sandbox
    int tasks = 0;                   // processes and threads
};

// What a run of the learner's program may use. A team of `team` threads
// needs as many tasks, the detector adds one or two of its own, and the
// program may start a few helpers: twice the team and 64 more, so that a
// right fix never meets the limit and a fork bomb meets it soon.
limits run_limits(int team);
// What a compiler may use: g++ and clang start a handful of processes.
limits build_limits();

// The reason a sandbox was stopped by the watch: empty while it is within
// its limits. The memory is the sum over every process of the tree.
bool within_limits(const std::vector<process_sample>& tree, const limits& bound, std::string& reason);
// The same for a running sandbox, read from /proc: for the runner's watch.
bool sandbox_within_limits(int pid, const limits& bound, std::string& reason);

// Whether a sandbox can be made on this machine (bwrap is there and may make
// its namespaces); `why` says what failed when not. Tried once a process.
bool sandbox_available(std::string& why);
// One line: why grading here is refused, and what to install or give.
std::string no_sandbox_text(const std::string& why);

// The check's own sandbox folder, on the host; made and emptied by the check.
struct box {
    std::string host;         // holds src/, bin/, team and status
    std::string status_file;  // empty: status in host; each of two builds side by side has its own

    std::string src() const { return host + "/src"; }
    std::string bin() const { return host + "/bin"; }
    std::string team() const { return host + "/team"; }
    std::string status() const { return status_file.empty() ? host + "/status" : status_file; }
};

// Copies the learner's own headers (.h, .hh, .hpp, .hxx, .inc beside the
// file: plain files only, never a link, at most 64 of at most 1 MiB each)
// from `from` into `to`, so that the build finds them as before; a failure
// to write says why, and one left out is left out quietly: it does not build.
std::string copy_headers(const std::string& from, const std::string& to);

// Where the sandbox's files are seen from inside.
inline constexpr const char* inside_src = "/box/src";
inline constexpr const char* inside_bin = "/box/bin";
inline constexpr const char* inside_team = "/box/team";
inline constexpr const char* inside_scratch = "/box/scratch";
inline constexpr const char* inside_lab = "/box/lab";  // the lab's own sources a build needs, read-only

enum class stage { build, run };

// What the runner starts: bwrap, with the sandbox's options, then the lab
// standing in front of `program`. `lab_sources` are files of the lab a build
// compiles in, each seen as /box/lab/NAME. The run's environment is the
// settings' env alone (the teacher's is cleared), with PATH, the locale and
// HOME (the scratch) added.
struct launch {
    std::string program;
    runner::run_options settings;
};
launch sandboxed(const box& where, stage step, const limits& bound, const std::string& program,
                 const runner::run_options& settings, const std::vector<std::string>& lab_sources = {});

// Puts the learner's program's own ending into the run, from the status
// file: its exit status, or the signal that ended it. False when the sandbox
// itself could not start the program (the status file is empty and the run
// ended by itself): `why` then holds bwrap's first line.
bool read_ending(const box& where, runner::run_result& run, std::string& why);

// What ended a run that met a limit: the watch's reason, or a file past the
// size limit (SIGXFSZ); empty for any other run.
std::string limit_reason(const runner::run_result& run, const limits& bound, const std::string& watched);

// `lab --in-sandbox STATUS FILE_BYTES TASKS PROGRAM ARGS...`, run inside.
int in_sandbox_main(int argc, char** argv);

}  // namespace lab
