// Console key polling with the C runtime's own calls. When standard input is
// not a console (a pipe or a file), _kbhit would still read the console;
// then the bytes of standard input are the key presses instead, as on POSIX.
#include "platform/console_keys.h"

#include "../common/key_buffer.h"

#include <conio.h>
#include <windows.h>

#include <deque>

namespace platform {

namespace {

HANDLE input()
{
    return GetStdHandle(STD_INPUT_HANDLE);
}

bool from_console()
{
    DWORD mode = 0;
    return GetConsoleMode(input(), &mode) != 0;
}

// A pipe that cannot be looked into without waiting (Wine's stand-in for a
// Unix pipe refuses PeekNamedPipe) is read by a thread of its own, which
// waits in ReadFile and hands each byte over here.
class pipe_reader {
public:
    pipe_reader() { InitializeCriticalSection(&lock_); }

    // Starts the thread once; false if it cannot run.
    bool start(HANDLE handle)
    {
        if (!started_) {
            started_ = true;
            handle_ = handle;
            running_ = CreateThread(nullptr, 0, read_all, this, 0, nullptr) != nullptr;
        }
        return running_;
    }

    // Takes the next byte read, if there is one; tells when the input has ended.
    bool take(unsigned char& byte, bool& ended)
    {
        EnterCriticalSection(&lock_);
        const bool got = !bytes_.empty();
        if (got) {
            byte = bytes_.front();
            bytes_.pop_front();
        }
        ended = !got && ended_;
        LeaveCriticalSection(&lock_);
        return got;
    }

private:
    static DWORD WINAPI read_all(void* self)
    {
        auto& reader = *static_cast<pipe_reader*>(self);
        for (;;) {
            unsigned char byte = 0;
            DWORD got = 0;
            const bool read = ReadFile(reader.handle_, &byte, 1, &got, nullptr) != 0 && got == 1;
            EnterCriticalSection(&reader.lock_);
            if (read) {
                reader.bytes_.push_back(byte);
            } else {
                reader.ended_ = true;
            }
            LeaveCriticalSection(&reader.lock_);
            if (!read) {
                return 0;
            }
        }
    }

    CRITICAL_SECTION lock_;
    bool started_ = false;
    bool running_ = false;
    HANDLE handle_ = nullptr;
    std::deque<unsigned char> bytes_;  // guarded by lock_, as is ended_
    bool ended_ = false;
};

pipe_reader reader;
bool through_reader = false;

// Reads one byte of a redirected input if one waits; notes its end.
key_steps::fetched try_byte(unsigned char& byte)
{
    using key_steps::fetched;
    if (through_reader) {
        bool ended = false;
        return reader.take(byte, ended) ? fetched::byte : ended ? fetched::ended : fetched::nothing;
    }
    const HANDLE handle = input();
    if (GetFileType(handle) == FILE_TYPE_PIPE) {
        DWORD waiting = 0;
        if (PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr) == 0) {
            // A pipe whose writer has gone has ended; one that cannot be
            // looked into is read by the thread; without one it yields no key.
            if (GetLastError() == ERROR_BROKEN_PIPE) {
                return fetched::ended;
            }
            if (reader.start(handle)) {
                through_reader = true;
                return try_byte(byte);
            }
            return fetched::nothing;
        }
        if (waiting == 0) {
            return fetched::nothing;
        }
    }
    DWORD got = 0;
    if (ReadFile(handle, &byte, 1, &got, nullptr) == 0 || got == 0) {
        return fetched::ended;
    }
    return fetched::byte;
}

}  // namespace

namespace key_steps {

// A redirected input cannot always be waited on: the wait polls it.
fetched fetch_byte(bool wait, unsigned char& byte)
{
    fetched result = try_byte(byte);
    while (wait && result == fetched::nothing) {
        Sleep(1);
        result = try_byte(byte);
    }
    return result;
}

}  // namespace key_steps

bool key_hit()
{
    if (from_console()) {
        return _kbhit() != 0;
    }
    return key_buffer::byte_waits();
}

int get_key()
{
    if (from_console()) {
        return _getch();
    }
    return key_buffer::take_byte();
}

// The console's modes are never changed.
void restore_console() {}

// The console hands over key presses to _getch as typed, without echo.
key_session::key_session() = default;
key_session::~key_session() = default;

}  // namespace platform
