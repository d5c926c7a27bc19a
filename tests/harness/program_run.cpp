/*
 * Runs a program as a child process in a process group of its own and turns what it printed and
 * how it ended into a run_result. run_program starts a child, closes its input and calls finish,
 * which gathers output until the program ends or its time limit passes. pump is the one place that
 * reads the pipes; whatever waits on the child goes through it, so that a full pipe does not block
 * the program. Environment variables, with built-in defaults, choose the directory, suffix,
 * launcher, text charset and time scale.
 */
#include "program_run.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace harness {

namespace {

// A variable that is set but empty still counts as set and hides the fallback.
std::string setting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

// Time limits are there to end a program that hangs, not to judge its speed:
// under a sanitizer, which slows programs down several times, the test presets
// stretch them with COLLECTION_TIME_LIMIT_SCALE.
std::chrono::milliseconds scaled(std::chrono::milliseconds limit)
{
    // Read once per process. atol gives 0 for text that is no number, and whatever is below 2
    // becomes 1, so a limit is never shortened.
    static const long scale = [] {
        const long value = std::atol(setting("COLLECTION_TIME_LIMIT_SCALE", "1").c_str());
        return value > 1 ? value : 1L;
    }();
    return limit * scale;
}

// Splits the setting at white space into the words that go before the program's path; with no
// words the program is executed directly.
std::vector<std::string> launcher()
{
    std::vector<std::string> words;
    std::istringstream in(setting("COLLECTION_LAUNCHER", COLLECTION_LAUNCHER_DEFAULT));
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

std::string convert_to_utf8(const std::string& raw, const std::string& charset)
{
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    // iconv_open reports failure as -1 cast to its handle type, not as null.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("no iconv conversion from " + charset);
    }
    // One byte can grow to three: a half-width katakana is one byte in Shift_JIS and three in
    // UTF-8.
    std::string out(raw.size() * 3 + 16, '\0');
    char* in_ptr = const_cast<char*>(raw.data());
    size_t in_left = raw.size();
    char* out_ptr = out.data();
    size_t out_left = out.size();
    // iconv moves both pointers and both counts as far as it got, so after a bad byte is copied
    // the loop resumes right behind it.
    while (in_left > 0) {
        if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1)) {
            // An invalid byte is kept as it is, so that a test shows it.
            if (errno == EILSEQ || errno == EINVAL) {
                *out_ptr++ = *in_ptr++;
                --in_left;
                --out_left;
                continue;
            }
            break;
        }
    }
    iconv_close(cd);
    // out_left is the part of the buffer never filled.
    out.resize(out.size() - out_left);
    return out;
}

// The pointers lead into the words' own buffers, so the words must stay alive and unchanged until
// exec; the closing null ends the list for execve.
std::vector<char*> c_strings(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (auto& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// pump reads until nothing is left, and on a blocking pipe that last read would wait for the
// child.
void set_nonblocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

std::string normalise(const std::string& raw)
{
    std::string text = raw;
    const std::string charset = setting("COLLECTION_TEXT_CHARSET", COLLECTION_TEXT_CHARSET_DEFAULT);
    if (charset != "UTF-8") {
        text = convert_to_utf8(text, charset);
    }
    // Line ends come after the conversion, since in UTF-8 the bytes of CR and LF stand for nothing
    // else.
    return unix_line_ends(text);
}

// Drops a CR only directly before an LF: "a\r\nb\rc" becomes "a\nb\rc", so a lone CR stays visible
// to a test.
std::string unix_line_ends(const std::string& text)
{
    std::string unix_text;
    unix_text.reserve(text.size());
    for (std::size_t n = 0; n < text.size(); ++n) {
        if (text[n] == '\r' && n + 1 < text.size() && text[n + 1] == '\n') {
            continue;
        }
        unix_text += text[n];
    }
    return unix_text;
}

std::string program_path(const std::string& name)
{
    return setting("COLLECTION_BIN_DIR", COLLECTION_BIN_DIR_DEFAULT) + "/" + name +
           setting("COLLECTION_EXE_SUFFIX", COLLECTION_EXE_SUFFIX_DEFAULT);
}

// Starts the program at once and sends options.input; its standard input then stays open until
// close_input. Throws if a pipe or the fork fails.
child::child(const std::string& name, const run_options& options)
    : raw_(options.raw), sanitizer_report_expected_(options.sanitizer_report_expected), name_(name)
{
    std::vector<std::string> argv = launcher();
    argv.push_back(program_path(name));
    argv.insert(argv.end(), options.args.begin(), options.args.end());

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        // An overridden name is left out here and added below, so that it does not appear twice. A
        // name both unset and given in options.env ends up set.
        bool dropped = options.env.count(key) > 0;
        for (const auto& unset : options.unset_env) {
            dropped = dropped || unset == key;
        }
        if (!dropped) {
            env.push_back(entry);
        }
    }
    for (const auto& [key, value] : options.env) {
        env.push_back(key + "=" + value);
    }

    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Built before the fork, so that the child need not allocate memory between fork and exec.
    auto argv_c = c_strings(argv);
    auto env_c = c_strings(env);

    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        // With its own group, kill(-pid_) also reaches the processes the program starts.
        setpgid(0, 0);
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child must not keep the write end of its own input, or it would never see end of
        // file there.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            close(fd);
        }
        // The affinity survives exec, so the program starts already confined to these processors.
        if (options.cpus) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int cpu : *options.cpus) {
                CPU_SET(cpu, &set);
            }
            if (sched_setaffinity(0, sizeof set, &set) != 0) {
                // _exit skips the exit handlers and stdio buffers copied from the test process.
                _exit(126);
            }
        }
        if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) {
            _exit(126);
        }
        execve(argv_c[0], argv_c.data(), env_c.data());
        // Not found as a path: look it up like a shell (a launcher such as "wine").
        execvpe(argv_c[0], argv_c.data(), env_c.data());
        _exit(127);
    }
    // While the parent held a write end of the output pipes, reading them would never reach end of
    // file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    in_ = in_pipe[1];
    out_ = out_pipe[0];
    err_ = err_pipe[0];
    set_nonblocking(out_);
    set_nonblocking(err_);
    // Writing to a child that has closed its input then fails with EPIPE and does not end the test
    // process.
    signal(SIGPIPE, SIG_IGN);
    if (!options.input.empty()) {
        send(options.input);
    }
}

child::~child()
{
    // Still running because finish was not called or did not complete: end the whole group, and
    // reap the child so that no zombie stays.
    if (!ended_ && pid_ > 0) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_, err_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// Gives up silently when the child closes its input or the deadline passes, so the bytes may
// arrive only in part.
void child::send(const std::string& bytes)
{
    // A child that never reads its input must not hold the test forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::size_t done = 0;
    while (done < bytes.size() && in_ >= 0 && std::chrono::steady_clock::now() < deadline) {
        // Keep draining the child's output so that it never blocks on a full pipe.
        pollfd fds[3] = {{in_, POLLOUT, 0}, {out_, POLLIN, 0}, {err_, POLLIN, 0}};
        // poll passes over a negative descriptor, so a stream that pump has closed needs no
        // special case.
        poll(fds, 3, 1000);
        if (fds[0].revents & (POLLERR | POLLHUP)) {
            break;
        }
        if (fds[0].revents & POLLOUT) {
            ssize_t n = write(in_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno != EINTR && errno != EAGAIN) {
                break;
            }
            // A write may take only part of the bytes; the next turn goes on from there.
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        pump(0);
    }
}

// Gives the program end of file on its input; a second call does nothing.
void child::close_input()
{
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
}

// Waits up to timeout_ms for output, then takes all that is ready on both streams. Returns at once
// when both have ended.
void child::pump(int timeout_ms)
{
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    // Open streams move to the front: with out_ closed, err_ takes slot 0 and count is 1.
    int count = 0;
    if (out_ >= 0) fds[count++] = {out_, POLLIN, 0};
    if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
    if (count == 0) {
        return;
    }
    if (poll(fds, count, timeout_ms) <= 0) {
        return;
    }
    char buffer[65536];
    for (int n = 0; n < count; ++n) {
        // Tests for any event, since a closed pipe may report POLLHUP without POLLIN and its end
        // must still be read.
        if (fds[n].revents == 0) {
            continue;
        }
        for (;;) {
            ssize_t got = read(fds[n].fd, buffer, sizeof buffer);
            if (got > 0) {
                (fds[n].fd == out_ ? out_bytes_ : err_bytes_).append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got == 0) {  // end of this stream
                // Bound to the member itself, so that the -1 tells later calls and the destructor
                // that the stream is closed.
                int& fd = fds[n].fd == out_ ? out_ : err_;
                close(fd);
                fd = -1;
            }
            break;
        }
    }
}

// Looks through everything printed since the start, not just new output, and stops early once both
// streams have ended.
bool child::wait_for_output(const std::string& text, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + scaled(limit);
    // The whole buffer is normalised anew each turn, so a character or CR LF split between two
    // reads comes out right once its rest arrives.
    while (normalise(out_bytes_).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline || (out_ < 0 && err_ < 0)) {
            return normalise(out_bytes_).find(text) != std::string::npos;
        }
        pump(20);
    }
    return true;
}

std::string child::output_so_far()
{
    pump(0);
    return normalise(out_bytes_);
}

// Collects output until the program ends or the scaled limit passes; a stopped run keeps what it
// printed by then.
run_result child::finish(std::chrono::milliseconds limit)
{
    run_result result;
    const auto deadline = std::chrono::steady_clock::now() + scaled(limit);
    while (!ended_) {
        // While a stream is open, pump's wait paces the loop; with both closed it returns at once
        // and the usleep below does so.
        pump(out_ >= 0 || err_ >= 0 ? 20 : 0);
        int status = 0;
        pid_t got = waitpid(pid_, &status, WNOHANG);
        if (got == pid_ && out_ < 0 && err_ < 0) {
            ended_ = true;
            wait_status_ = status;
            break;
        }
        if (got == pid_) {
            // Ended, but a grandchild may still hold the pipes: read what is there, then stop.
            ended_ = true;
            wait_status_ = status;
            pump(50);
            break;
        }
        if (got == 0 && out_ < 0 && err_ < 0) {
            usleep(2000);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(-pid_, SIGKILL);
            // Blocks until the killed child is reaped, which also fills in the status read below.
            waitpid(pid_, &wait_status_, 0);
            ended_ = true;
            result.timed_out = true;
            break;
        }
    }
    kill(-pid_, SIGKILL);  // nothing of the run outlives it
    // Looks at the bytes as they came, before any conversion, and only if a handler is installed
    // and the test did not expect a report.
    if (!sanitizer_report_expected_ && sanitizer_report_seen != nullptr && has_sanitizer_report(err_bytes_)) {
        sanitizer_report_seen(name_, err_bytes_);
    }
    result.out = raw_ ? out_bytes_ : normalise(out_bytes_);
    result.err = raw_ ? err_bytes_ : normalise(err_bytes_);
    // A run stopped at its limit gets no exit status, even if it ended just before the kill; one
    // that was killed shows SIGKILL as its signal.
    if (WIFEXITED(wait_status_) && !result.timed_out) {
        result.status = WEXITSTATUS(wait_status_);
    } else if (WIFSIGNALED(wait_status_)) {
        result.signal = WTERMSIG(wait_status_);
    }
    return result;
}

namespace {

run_result run_once(const std::string& name, const run_options& options)
{
    child process(name, options);
    process.close_input();
    return process.finish(options.timeout);
}

// Under a heavily loaded machine Wine now and then fails to start a program:
// it ends with status 1 and prints nothing at all. No program of the
// collection ends with status 1, so such a run under a launcher is the
// launcher's failure, not the program's, and it is tried again (a few times,
// each noted on the test's standard error).
bool launcher_failed(const run_result& result)
{
    return !launcher().empty() && result.status == 1 && result.out.empty() && result.err.empty();
}

}  // namespace

run_result run_program(const std::string& name, const run_options& options)
{
    run_result result = run_once(name, options);
    // At most three retries, so four runs; the last result is returned even if it looks like a
    // launcher failure too.
    for (int retry = 0; retry < 3 && launcher_failed(result); ++retry) {
        std::fprintf(stderr, "[harness] the launcher did not start %s (status 1, no output); trying again\n",
                     name.c_str());
        result = run_once(name, options);
    }
    return result;
}

// Picks by process id, so that tests running side by side tend to spread out. With processors 2, 5
// and 7 allowed, id 100 gives 100 % 3 = 1, hence processor 5. Falls back to 0 if the allowed set
// cannot be read.
int one_cpu()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) == 0) {
        return 0;
    }
    int pick = static_cast<int>(getpid() % CPU_COUNT(&set));
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        // pick counts down only at allowed processors, since && skips the decrement for the
        // others.
        if (CPU_ISSET(cpu, &set) && pick-- == 0) {
            return cpu;
        }
    }
    return 0;
}

// While this is null, finish looks for no reports.
void (*sanitizer_report_seen)(const std::string& program, const std::string& err) = nullptr;

bool has_sanitizer_report(const std::string& err)
{
    for (const char* marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                               "ERROR: ThreadSanitizer", "runtime error:"}) {
        if (err.find(marker) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A final line without a line end is kept, and a final line end adds no empty line: "a\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            result.push_back(text.substr(start));
            break;
        }
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// Counts without overlap: "aa" is found twice in "aaaa". The piece must not be empty, since the
// search moves on by its length.
int count_of(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) {
        ++count;
    }
    return count;
}

}  // namespace harness
