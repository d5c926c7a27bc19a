// The texts as a terminal shows them: a filter program runs in a terminal
// emulator of its own (tmux) under a locale that is not Japanese, and the
// screen, read back from it, holds the loader's lines readably. Under Wine
// that is the Windows console's work, whatever its code page: the bytes of
// code page 932 would show as Western letters there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bmp_files.h"
#include "program_run.h"
#include "scratch.h"
#include "text.h"
#include "wine.h"

namespace {

using testing::HasSubstr;

bool tmux_installed()
{
    return std::system("tmux -V >/dev/null 2>&1") == 0;
}

// Everything the command prints runs through `sh -c`: quoted for it.
std::string quoted(const std::string& word)
{
    std::string text = "'";
    for (char c : word) {
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return text + "'";
}

using harness::output_of;

// A tmux server of the test's own, with one window of 100 x 20 cells.
class terminal {
public:
    explicit terminal(const std::string& command) : socket_("console-text-" + std::to_string(::getpid()))
    {
        std::system((tmux() + " -f /dev/null new-session -d -x 100 -y 20 " + quoted(command)).c_str());
    }
    ~terminal() { std::system((tmux() + " kill-server >/dev/null 2>&1").c_str()); }
    terminal(const terminal&) = delete;
    terminal& operator=(const terminal&) = delete;

    // The screen once it shows `text`, or as it is when the time is up.
    std::string screen_with(const std::string& text, std::chrono::seconds patience)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        std::string shown = output_of(tmux() + " capture-pane -p 2>/dev/null");
        while (shown.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            shown = output_of(tmux() + " capture-pane -p 2>/dev/null");
        }
        return shown;
    }

private:
    // A UTF-8 terminal, whatever the test's own locale.
    std::string tmux() const { return "LANG=C.UTF-8 LC_ALL=C.UTF-8 tmux -u -L " + socket_; }
    std::string socket_;
};

TEST(ConsoleText, ATerminalUnderAWesternLocaleShowsTheJapaneseLines)
{
    if (!tmux_installed()) {
        GTEST_SKIP() << "tmux is not installed (Debian package tmux): no terminal to read";
    }
    // The runner turns the programs' texts into UTF-8 when they print Shift_JIS.
    const bool shift_jis = runner::normalise("\x83\x65") != "\x83\x65";
    if (!harness::under_wine() && shift_jis) {
        GTEST_SKIP() << "the Shift_JIS build prints for a console of code page 932, which a UTF-8 terminal is not";
    }
    harness::scratch_dir files;
    // An empty file: the name line on standard output, the read error on standard error.
    const std::string picture = files.write("empty.bmp", "");
    const char* launcher = std::getenv("COLLECTION_LAUNCHER");
    std::string command = "env LC_ALL=C.UTF-8 LANG=C.UTF-8 ";
    command += launcher != nullptr ? std::string(launcher) + " " : "";
    command += quoted(runner::program_path("bmp_grayscale")) + " " + quoted(picture);
    command += "; echo \"[status $?]\"; sleep 600";

    terminal shown(command);
    const std::string screen = shown.screen_with("[status", std::chrono::seconds(120));
    EXPECT_THAT(screen, HasSubstr("ファイル名=[empty.bmp]"));
    EXPECT_THAT(screen, HasSubstr("エラー：ファイル読み込み."));
    EXPECT_THAT(screen, HasSubstr("[status 255]"));
}

}  // namespace
