// The console key wait on a real terminal: while the viewer waits, a key is
// handed over at once and not echoed; afterwards, and after a signal, the
// terminal is as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "bmp_files.h"
#include "case_name.h"
#include "program_run.h"
#include "sanitizer_check.h"
#include "scratch.h"
#include "wine.h"
#include "xvfb.h"

namespace {

using harness::PrintTo;
using clock_type = std::chrono::steady_clock;
constexpr auto patience = std::chrono::seconds(60);
const char* const prompt = "Enterキーを押せば終わります...";
constexpr tcflag_t line_modes = ICANON | ECHO;

// The terminal modes checked here are the POSIX stand-in's: a Windows program
// under Wine reads a Unix terminal through Wine's own console, which sets the
// modes itself (and this test starts the program directly, not through Wine).
const char* const wine_console = "Wine's console, not the program, sets the modes of a Unix terminal";

// A filter program whose standard input, output and error are a terminal,
// with no display, so that the wait has no window. With `output_gone`, its
// standard output is instead a pipe that nobody reads any more.
class on_terminal {
public:
    explicit on_terminal(const std::string& picture, bool output_gone = false, const std::string& display = "")
    {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            return;
        }
        tcgetattr(slave_, &before_);
        int gone[2] = {-1, -1};
        if (output_gone && pipe(gone) != 0) {
            return;
        }
        const std::string program = runner::program_path("bmp_grayscale");
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            ::signal(SIGPIPE, SIG_DFL);
            dup2(slave_, 0);
            dup2(output_gone ? gone[1] : slave_, 1);
            dup2(slave_, 2);
            if (output_gone) {
                close(gone[0]);
                close(gone[1]);
            }
            close(master_);
            if (display.empty()) {
                unsetenv("DISPLAY");
            } else {
                setenv("DISPLAY", display.c_str(), 1);
            }
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("GDK_BACKEND");
            execl(program.c_str(), program.c_str(), picture.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (output_gone) {
            close(gone[0]);
            close(gone[1]);
        }
    }
    ~on_terminal()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
        close(slave_);
    }
    on_terminal(const on_terminal&) = delete;
    on_terminal& operator=(const on_terminal&) = delete;

    bool started() const { return pid_ > 0; }
    const termios& before() const { return before_; }
    tcflag_t modes_now() const
    {
        termios now{};
        tcgetattr(slave_, &now);
        return now.c_lflag & line_modes;
    }
    void type(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }
    void signal(int number) { kill(pid_, number); }

    // Waits until the program has left the line modes, or has ended (it is
    // left to finish() to collect).
    void wait_for_key_modes()
    {
        const auto deadline = clock_type::now() + patience;
        siginfo_t ended{};
        while (modes_now() != 0 && clock_type::now() < deadline) {
            if (waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                ended.si_pid == pid_) {
                return;
            }
            read_some(20);
        }
    }

    // Reads what the terminal shows until `text` is in it or the time is up.
    bool wait_for(const std::string& text)
    {
        const auto deadline = clock_type::now() + patience;
        while (runner::normalise(shown_).find(text) == std::string::npos && clock_type::now() < deadline) {
            read_some(100);
        }
        return runner::normalise(shown_).find(text) != std::string::npos;
    }

    // Waits for the end; the exit status, or -signal.
    int finish()
    {
        const auto deadline = clock_type::now() + patience;
        int status = 0;
        while (clock_type::now() < deadline) {
            read_some(20);
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                while (read_some(0)) {}
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
        }
        return 1000;
    }
    std::string shown() const { return runner::normalise(shown_); }

private:
    bool read_some(int timeout_ms)
    {
        pollfd wait{master_, POLLIN, 0};
        if (poll(&wait, 1, timeout_ms) <= 0) {
            return false;
        }
        char buffer[512];
        const ssize_t got = read(master_, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        shown_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    termios before_{};
    std::string shown_;
};

TEST(TerminalWait, TakesAKeyAtOnceWithoutEchoAndPutsTheTerminalBack)
{
    SKIP_UNDER_WINE(wine_console);
    harness::scratch_dir files;
    on_terminal run(files.write("shown.bmp", bmp_files::file_bytes(bmp_files::pattern(4, 2))));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.before().c_lflag & line_modes, line_modes);
    ASSERT_TRUE(run.wait_for(prompt)) << run.shown();
    EXPECT_EQ(run.modes_now(), 0u);  // no line editing and no echo while waiting
    run.type("z");                   // no Enter needed
    EXPECT_EQ(run.finish(), 0);
    EXPECT_THAT(run.shown(), testing::EndsWith(prompt));  // the key was not echoed
    EXPECT_EQ(run.modes_now(), line_modes);
}

struct ending_signal {
    const char* name;
    int number;
};

class TerminalWaitSignal : public testing::TestWithParam<ending_signal> {};

TEST_P(TerminalWaitSignal, PutsTheTerminalBack)
{
    SKIP_UNDER_WINE(wine_console);
    if (harness::thread_sanitizer_build) {
        // The plain and AddressSanitizer suites run this; ThreadSanitizer now
        // and then held SIGHUP back for over a minute in the polling wait.
        GTEST_SKIP() << "ThreadSanitizer defers asynchronous signals";
    }
    const int number = GetParam().number;
    harness::scratch_dir files;
    on_terminal run(files.write("shown.bmp", bmp_files::file_bytes(bmp_files::pattern(4, 2))));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for(prompt)) << run.shown();
    run.signal(number);
    EXPECT_EQ(run.finish(), -number);
    EXPECT_EQ(run.modes_now(), line_modes);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalWaitSignal,
                         testing::Values(ending_signal{"SIGINT", SIGINT}, ending_signal{"SIGTERM", SIGTERM},
                                         ending_signal{"SIGHUP", SIGHUP}),
                         harness::row_name);

// A virtual X server of our own; name() is empty when it did not start.
class x_server {
public:
    x_server() : server_(xvfb::start({}, std::chrono::seconds(60))) {}
    ~x_server() { stop(); }
    x_server(const x_server&) = delete;
    x_server& operator=(const x_server&) = delete;

    const std::string& name() const { return server_.name; }
    void stop() { xvfb::stop(server_); }

private:
    xvfb::server server_;
};

// The X server going away while the window is shown ends the program
// through the window system, which skips exit(); the terminal is put back.
TEST(TerminalWait, PutsTheTerminalBackWhenTheDisplayGoes)
{
    SKIP_UNDER_WINE(wine_console);
    x_server server;
    if (server.name().empty()) {
        GTEST_SKIP() << "Xvfb did not start (Debian package xvfb)";
    }
    harness::scratch_dir files;
    on_terminal run(files.write("shown.bmp", bmp_files::file_bytes(bmp_files::pattern(4, 2))), false, server.name());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for(prompt)) << run.shown();
    run.wait_for_key_modes();
    server.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run.type("z");  // where no window was shown, the key ends the wait
    EXPECT_NE(run.finish(), 1000);
    EXPECT_EQ(run.modes_now(), line_modes);
}

// Printing the prompt into a pipe that nobody reads may end the program by
// SIGPIPE; the terminal is put back all the same.
TEST(TerminalWait, PutsTheTerminalBackWhenTheOutputIsGone)
{
    SKIP_UNDER_WINE(wine_console);
    harness::scratch_dir files;
    on_terminal run(files.write("shown.bmp", bmp_files::file_bytes(bmp_files::pattern(4, 2))), true);
    ASSERT_TRUE(run.started());
    run.wait_for_key_modes();
    run.type("z");  // where the lost output does not end it, the key does
    const int status = run.finish();
    EXPECT_TRUE(status == 0 || status == -SIGPIPE) << status;
    EXPECT_EQ(run.modes_now(), line_modes);
}

}  // namespace
