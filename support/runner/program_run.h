// Runs a built program of the collection as a child process and hands back
// what it printed, separately for each stream, with its exit status. The tests
// and the tour both run the programs through it.
//
// Every program is started through the launcher prefix, when one is set (the
// environment variable COLLECTION_LAUNCHER, e.g. "wine"), so that the same
// tests run another build of the programs. What that build prints differently
// (line ends, the code page of the texts) is undone here, in one place.
#pragma once

#include <chrono>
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
    // For the tests' watcher (run_watcher): a sanitizer report on the child's
    // standard error fails the running test, unless the test is there to provoke one.
    bool sanitizer_report_expected = false;
};

struct run_result {
    std::string out;
    std::string err;
    int status = -1;         // exit status 0 to 255 (a program's -1 is 255), or -1 if killed
    int signal = 0;          // the signal that ended it (on Windows the exception's code), or 0
    bool timed_out = false;  // killed at the time limit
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
    // tells whether it does.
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
    void stop_all();                                  // ends the child, if it still runs, and whatever it started
    void read_ending(run_result& result) const;       // its status or signal, from how it ended

    std::string name_;
    run_options options_;
    std::unique_ptr<process> process_;
    std::string out_bytes_, err_bytes_;
};

// On SIGINT, SIGTERM or SIGHUP: ends every running child's process group,
// calls cleanup, and ends this process with the signal.
void end_children_on_signals(void (*cleanup)() = nullptr);

// The processors this process may run on (its CPU affinity): what a program
// started from it gets as its OpenMP runtime's default team size.
int own_processor_count();

// Whether the program is built: its file is there and may be started.
bool program_built(const std::string& name);

// Whether a program started now can open a window: where X or Wayland serve
// the windows, one of them must be named (DISPLAY, WAYLAND_DISPLAY); Windows
// always has its desktop.
bool display_present();

// One processor that this test may run on, for a child that must have only
// one. It is picked by the process id among the test's own processors, so
// that tests run side by side do not all crowd onto the same one.
int one_cpu();

// Called with every run that ended, before its result is handed back: the
// program's name, the options it ran with and its standard error as printed.
// Nothing watches by default; the tests install a watcher that fails the
// running test on a sanitizer report (tests/harness/sanitizer_check.cpp).
extern void (*run_watcher)(const std::string& program, const run_options& options, const std::string& err);

// Text helpers for assertions.
std::vector<std::string> lines(const std::string& text);  // split at '\n'; a last piece without '\n' is kept
int count_of(const std::string& text, const std::string& piece);

// Undoes what the launched build changes in its texts: CRLF line ends, and the
// Shift_JIS code page when the programs were built with it.
std::string normalise(const std::string& raw);
// Only the first half of that: CRLF to LF, for a test that checks the code page itself.
std::string unix_line_ends(const std::string& text);

}  // namespace runner
