// Runs a built program of the collection as a child process and hands back
// what it printed, separately for each stream, with its exit status. The tests
// and the tour both run the programs through it.
//
// Every program is started through the launcher prefix, when one is set (the
// environment variable COLLECTION_LAUNCHER, e.g. "wine"), so that the same
// tests run another build of the programs. What that build prints differently
// (line ends, the code page of the texts) is undone here, in one place.
//
// Nothing a run starts outlives it: its end (or its time limit) ends the
// child's whole process group and, on Linux, whatever the child left behind
// or detached (setsid), which this process adopts as their subreaper; on
// Windows the child's job holds its tree. What LLVM's OpenMP runtime of a
// killed process left registered in /dev/shm goes with it.
//
// Of each stream the runner keeps at most the first and the last 8 MiB
// (kept_stream::default_part): what lies between is counted, left out and marked in
// the text by one line "[... N bytes left out ...]", so a program that
// prints without end costs a bounded amount of memory. Whatever judges a run
// judges what was kept.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace runner {

struct run_options {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  // set or replaced in the child's environment
    std::vector<std::string> unset_env;      // removed from the child's environment
    std::string input;                       // written to standard input, which is then closed
    std::optional<std::vector<int>> cpus;    // the processors the child may run on
    std::string working_dir;                 // empty: the test's own
    std::chrono::milliseconds timeout{60'000};
    bool raw = false;  // hand back the bytes as printed, not normalised
    // Called about every watch_every while the child runs, with its process
    // id, so that a caller can look at the running process from outside (its
    // threads, its CPU time, its memory); when it returns false the run is
    // ended at once and run_result::watch_stopped says so.
    std::function<bool(int pid)> watch;
    std::chrono::milliseconds watch_every{200};
};

// What the runner keeps of one stream: its first `part` bytes and its last
// `part` bytes, with the count of those left out between them.
class kept_stream {
public:
    // Eight MiB: the whole output of every program of the collection (a race
    // check of 100000 trials prints about 4 MB), and a few MiB of memory for
    // one that prints without end.
    static constexpr std::size_t default_part = std::size_t(8) << 20;

    explicit kept_stream(std::size_t part = default_part) : part_(part) {}
    void append(const char* bytes, std::size_t size);
    // The kept bytes; where some were left out, the line
    // "\n[... N bytes left out ...]\n" stands between the first and the last part.
    std::string text() const;
    std::size_t left_out() const;

private:
    std::size_t part_;
    std::string head_, tail_;   // tail_ holds the last part, and at most as much again before it
    std::size_t left_out_ = 0;  // dropped from the front of tail_
};

struct run_result {
    std::string out;
    std::string err;
    int status = -1;         // exit status 0 to 255 (a program's -1 is 255), or -1 if killed
    int signal = 0;          // the signal that ended it (on Windows the exception's code), or 0
    bool timed_out = false;  // killed at the time limit
    bool watch_stopped = false;  // ended because run_options::watch returned false
    // The bytes of each stream left out of out and err (see kept_stream).
    std::size_t out_left_out = 0;
    std::size_t err_left_out = 0;
};

// The path of a built program, by its name (no suffix).
std::string program_path(const std::string& name);

// Runs the program to its end, or kills it at the time limit.
run_result run_program(const std::string& name, const run_options& options = {});

// A child that the test talks to while it runs.
class child {
public:
    child(const std::string& name, const run_options& options);
    ~child();
    child(const child&) = delete;
    child& operator=(const child&) = delete;

    int pid() const;
    // Writes to its standard input (it stays open).
    void send(const std::string& bytes);
    void close_input();
    // Waits until its standard output holds `text` (or it ended, or the limit passed);
    // tells whether it does. Only the kept output is searched.
    bool wait_for_output(const std::string& text, std::chrono::milliseconds limit);
    // The output read so far, normalised.
    std::string output_so_far();
    // Waits for its end (killing it at the limit) and returns everything.
    run_result finish(std::chrono::milliseconds limit);

private:
    // What each system keeps of a running child (posix/process.cpp), and the
    // steps that only it can take.
    struct process;
    void pump(int timeout_ms);                        // reads what the child printed, waiting at most this long
    bool reading() const;                             // whether either output stream is still open
    run_result end(std::chrono::milliseconds limit);  // waits for the end, kills at the limit
    bool exited(int wait_ms);                         // whether the child has ended; waits this long for it at most
    void drain();                                     // once it has ended: reads on until both streams end
    void stop_all();                                  // ends the child, if it still runs, and whatever it started
    void read_ending(run_result& result) const;       // its status or signal, from how it ended

    std::string name_;
    run_options options_;
    std::unique_ptr<process> process_;
    kept_stream out_bytes_, err_bytes_;
};

// clang-format off
// Ends every running child this process started, with its whole process group, when SIGINT, SIGTERM or SIGHUP arrives; then calls cleanup (async-signal-safe work only) and ends with that signal's status.
void end_children_on_signals(void (*cleanup)() = nullptr);
// clang-format on

// The processors this process may run on (its CPU affinity): what a program
// started from it gets as its OpenMP runtime's default team size.
int own_processor_count();
// Those processors by their numbers, as run_options::cpus takes them.
std::vector<int> own_processors();

// Whether the program is built: its file is there and may be started.
bool program_built(const std::string& name);

// Whether a program started now can open a window: where X or Wayland serve
// the windows, one of them must be named (DISPLAY, WAYLAND_DISPLAY); Windows
// always has its desktop.
bool display_present();

// The lines of a text: split at '\n'; a last piece without '\n' is kept.
std::vector<std::string> lines(const std::string& text);

// Undoes what the launched build changes in its texts: CRLF line ends, and the
// Shift_JIS code page when the programs were built with it.
std::string normalise(const std::string& raw);
// Only the first half of that: CRLF to LF, for a test that checks the code page itself.
std::string unix_line_ends(const std::string& text);

}  // namespace runner
