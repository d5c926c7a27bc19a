// Runs a built program of the collection as a child process and hands back
// what it printed, separately for each stream, with its exit status.
//
// Every program is started through the launcher prefix, when one is set (the
// environment variable COLLECTION_LAUNCHER, e.g. "wine"), so that the same
// tests run another build of the programs. What that build prints differently
// (line ends, the code page of the texts) is undone here, in one place.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harness {

struct run_options {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  // set or replaced in the child's environment
    std::vector<std::string> unset_env;      // removed from the child's environment
    std::string input;                       // written to standard input, which is then closed
    std::optional<std::vector<int>> cpus;    // the processors the child may run on
    std::string working_dir;                 // empty: the test's own
    std::chrono::milliseconds timeout{60'000};
    bool raw = false;                        // hand back the bytes as printed, not normalised
    // A sanitizer report on the child's standard error fails the running test,
    // whatever the test asserts, unless the test is there to provoke one.
    bool sanitizer_report_expected = false;
};

struct run_result {
    std::string out;
    std::string err;
    int status = -1;         // exit status 0 to 255 (a program's -1 is 255), or -1 if killed
    int signal = 0;          // the signal that ended it, or 0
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

    int pid() const { return pid_; }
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
    void pump(int timeout_ms);
    bool raw_ = false;
    bool sanitizer_report_expected_ = false;
    std::string name_;
    int pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string out_bytes_, err_bytes_;
    bool ended_ = false;
    int wait_status_ = 0;
};

// One processor that this test may run on, for a child that must have only
// one. It is picked by the process id among the test's own processors, so
// that tests run side by side do not all crowd onto the same one.
int one_cpu();

// Whether the programs and the tests are built with a sanitizer. Its runtime
// reserves terabytes of address space, so a test that shrinks the address
// space (ulimit -v, RLIMIT_AS) to make an allocation fail cannot run there.
#ifdef COLLECTION_SANITIZED
inline constexpr bool sanitizer_build = true;
#else
inline constexpr bool sanitizer_build = false;
#endif

// Whether they are built with ThreadSanitizer, whose runtime holds back an
// asynchronous signal until the thread reaches a point of its own choosing,
// so a test of what a signal does cannot rely on its timing there.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool thread_sanitizer_build = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool thread_sanitizer_build = true;
#else
inline constexpr bool thread_sanitizer_build = false;
#endif
#else
inline constexpr bool thread_sanitizer_build = false;
#endif

// Whether a program's standard error holds a report of AddressSanitizer,
// LeakSanitizer, UndefinedBehaviorSanitizer or ThreadSanitizer.
bool has_sanitizer_report(const std::string& err);

// Called when a run that did not expect one ends with a sanitizer report on
// its standard error; the tests set it (sanitizer_check.cpp) to fail the
// running test, whatever the test itself asserts.
extern void (*sanitizer_report_seen)(const std::string& program, const std::string& err);

// Text helpers for assertions.
std::vector<std::string> lines(const std::string& text);  // split at '\n'; a last piece without '\n' is kept
int count_of(const std::string& text, const std::string& piece);

// Undoes what the launched build changes in its texts: CRLF line ends, and the
// Shift_JIS code page when the programs were built with it.
std::string normalise(const std::string& raw);
// Only the first half of that: CRLF to LF, for a test that checks the code page itself.
std::string unix_line_ends(const std::string& text);

}  // namespace harness
