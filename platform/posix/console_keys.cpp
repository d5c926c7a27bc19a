// Console key polling on POSIX. A terminal is put into non-canonical mode
// without echo for the session, so that each key press can be read at once;
// any other standard input hands over its bytes, one per key press.
#include "platform/console_keys.h"

#include "../common/key_buffer.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace platform {

namespace {

bool terminal_changed = false;
termios saved_terminal{};

void restore_terminal()
{
    if (terminal_changed) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
        terminal_changed = false;
    }
}

// The signals that end a waiting program by default; SIGPIPE among them, for
// a prompt printed into a pipe whose reader has gone.
const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

void restore_and_reraise(int signal_number)
{
    restore_terminal();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

namespace key_steps {

fetched fetch_byte(bool wait, unsigned char& byte)
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, wait ? -1 : 0);
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
        return fetched::nothing;
    }
    if (ready < 0 || (input.revents & POLLNVAL) != 0) {
        return fetched::ended;
    }
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got == 1) {
        return fetched::byte;
    }
    return got == 0 || (errno != EINTR && errno != EAGAIN) ? fetched::ended : fetched::nothing;
}

}  // namespace key_steps

bool key_hit()
{
    return key_buffer::byte_waits();
}

int get_key()
{
    return key_buffer::take_byte();
}

void restore_console()
{
    restore_terminal();
}

key_session::key_session()
{
    if (terminal_changed || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_terminal) != 0) {
        return;
    }
    static bool hooks_installed = false;
    if (!hooks_installed) {
        hooks_installed = true;
        std::atexit(restore_terminal);
        for (int signal_number : ending_signals) {
            if (std::signal(signal_number, restore_and_reraise) == SIG_IGN) {
                std::signal(signal_number, SIG_IGN);  // keep what the parent wanted ignored
            }
        }
    }
    termios raw = saved_terminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    terminal_changed = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

key_session::~key_session()
{
    restore_terminal();
}

}  // namespace platform
