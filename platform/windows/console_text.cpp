// Linked into every program of the Windows build (and the tour), and runs
// before main: when standard output or standard error is a console, what the
// program prints there goes through a pipe to a thread of this unit, which
// turns it into UTF-16 and writes that to the console. The console then shows
// the texts right whatever its code page, and its code page is never changed.
// A redirected stream (a file, a pipe) is left alone: it gets the program's
// bytes exactly.
//
// Writing the bytes to the console directly, even with the console switched
// to the texts' code page, is not enough: a C runtime may convert what it
// writes to a console through its own locale ("C": one byte, one character),
// and printf hands it one byte at a time, cutting every kanji in two.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console_wait.h"
#include "platform/console_text.h"

#ifndef PLATFORM_CONSOLE_CODE_PAGE
#error "PLATFORM_CONSOLE_CODE_PAGE: the code page of the texts (set by platform/CMakeLists.txt)"
#endif

namespace platform {

namespace {

class console_relay {
public:
    console_relay()
    {
        note_how_started();
        const bool out = is_console(STD_OUTPUT_HANDLE);
        const bool err = is_console(STD_ERROR_HANDLE);
        if (!out && !err) {
            std::atexit(wait_unrelayed);
            return;
        }
        const HANDLE process = GetCurrentProcess();
        if (DuplicateHandle(process, GetStdHandle(out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), process, &console_, 0,
                            FALSE, DUPLICATE_SAME_ACCESS) == 0) {
            return;
        }
        HANDLE reading = nullptr, writing = nullptr;
        if (CreatePipe(&reading, &writing, nullptr, 0) == 0) {
            CloseHandle(console_);
            return;
        }
        reading_ = reading;
        thread_ = CreateThread(nullptr, 0, relay, this, 0, nullptr);
        const int pipe_fd = thread_ != nullptr ? _open_osfhandle(reinterpret_cast<intptr_t>(writing), _O_TEXT) : -1;
        if (pipe_fd < 0) {
            // Nothing was moved: the program writes to the console itself.
            CloseHandle(writing);
            if (thread_ != nullptr) {
                WaitForSingleObject(thread_, INFINITE);
            }
            CloseHandle(reading_);
            CloseHandle(console_);
            return;
        }
        if (out) {
            move(pipe_fd, 1, STD_OUTPUT_HANDLE, stdout);
        }
        if (err) {
            move(pipe_fd, 2, STD_ERROR_HANDLE, stderr);
        }
        _close(pipe_fd);
        moved_out_ = out;
        moved_err_ = err;
        std::atexit(drain);
    }

    // At the end of the program: everything printed reaches the console
    // before the process goes.
    static void drain()
    {
        console_relay& self = instance();
        std::fflush(stdout);
        std::fflush(stderr);
        if (self.moved_out_) {
            _close(1);
        }
        if (self.moved_err_) {
            _close(2);
        }
        WaitForSingleObject(self.thread_, 5000);
        wait_if_started_alone(self.moved_out_ ? self.console_ : nullptr);
    }

    static void wait_unrelayed() { wait_if_started_alone(nullptr); }

    static console_relay& instance();

private:
    static bool is_console(DWORD which)
    {
        DWORD mode = 0;
        return GetConsoleMode(GetStdHandle(which), &mode) != 0;
    }

    // Points the C runtime's descriptor and the process's standard handle at
    // the pipe. The stream stays unbuffered, as it is on a console, so that
    // each text shows as soon as it is printed.
    static void move(int pipe_fd, int fd, DWORD which, std::FILE* stream)
    {
        std::fflush(stream);
        _dup2(pipe_fd, fd);
        const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
        // The programs that start others (the tour) must not hand the pipe on:
        // the relay's end of the program would wait for those children.
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
        SetStdHandle(which, handle);
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }

    static DWORD WINAPI relay(void* self)
    {
        static_cast<console_relay*>(self)->run();
        return 0;
    }

    void run()
    {
        std::string held;
        char buffer[4096];
        for (;;) {
            DWORD got = 0;
            if (ReadFile(reading_, buffer, sizeof buffer, &got, nullptr) == 0 || got == 0) {
                break;
            }
            held.append(buffer, got);
            const std::size_t whole = whole_characters(held.data(), held.size(), PLATFORM_CONSOLE_CODE_PAGE);
            show(held.data(), whole);
            held.erase(0, whole);
        }
        show(held.data(), held.size());
    }

    void show(const char* bytes, std::size_t size)
    {
        if (size == 0) {
            return;
        }
        const int length = static_cast<int>(size);
        const int wide = MultiByteToWideChar(PLATFORM_CONSOLE_CODE_PAGE, 0, bytes, length, nullptr, 0);
        if (wide <= 0) {
            DWORD written = 0;
            WriteFile(console_, bytes, static_cast<DWORD>(size), &written, nullptr);
            return;
        }
        std::wstring text(static_cast<std::size_t>(wide), L'\0');
        MultiByteToWideChar(PLATFORM_CONSOLE_CODE_PAGE, 0, bytes, length, text.data(), wide);
        DWORD written = 0;
        WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }

    HANDLE console_ = nullptr;
    HANDLE reading_ = nullptr;
    HANDLE thread_ = nullptr;
    bool moved_out_ = false;
    bool moved_err_ = false;
};

console_relay& console_relay::instance()
{
    static console_relay relay;
    return relay;
}

// Set up before main runs.
const bool relay_started = (console_relay::instance(), true);

}  // namespace

}  // namespace platform
