// Console key polling with the C runtime's own calls. When standard input is
// not a console (a pipe or a file), _kbhit would still read the console;
// then the bytes of standard input are the key presses instead, as on POSIX.
#include "platform/console_keys.h"

#include <windows.h>
#include <conio.h>

namespace platform {

namespace {

bool has_pending = false;
unsigned char pending = 0;
bool input_ended = false;

HANDLE input()
{
    return GetStdHandle(STD_INPUT_HANDLE);
}

bool from_console()
{
    DWORD mode = 0;
    return GetConsoleMode(input(), &mode) != 0;
}

// Reads one byte of a redirected input if one waits; notes its end.
void fetch()
{
    if (has_pending || input_ended) {
        return;
    }
    const HANDLE handle = input();
    if (GetFileType(handle) == FILE_TYPE_PIPE) {
        DWORD waiting = 0;
        if (PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr) == 0) {
            // Only a pipe whose writer has gone has ended; one that cannot be
            // looked into without waiting yields no key.
            input_ended = GetLastError() == ERROR_BROKEN_PIPE;
            return;
        }
        if (waiting == 0) {
            return;
        }
    }
    DWORD got = 0;
    if (ReadFile(handle, &pending, 1, &got, nullptr) == 0 || got == 0) {
        input_ended = true;
        return;
    }
    has_pending = true;
}

}  // namespace

bool key_hit()
{
    if (from_console()) {
        return _kbhit() != 0;
    }
    fetch();
    return has_pending;
}

int get_key()
{
    if (from_console()) {
        return _getch();
    }
    while (!has_pending && !input_ended) {
        fetch();
        if (!has_pending && !input_ended) {
            Sleep(1);
        }
    }
    if (!has_pending) {
        return -1;
    }
    has_pending = false;
    return pending;
}

bool key_input_ended()
{
    return input_ended;
}

// The console's modes are never changed.
void restore_console() {}

// The console hands over key presses to _getch as typed, without echo.
key_session::key_session() = default;
key_session::~key_session() = default;

}  // namespace platform
