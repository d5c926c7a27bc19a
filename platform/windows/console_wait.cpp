#include "console_wait.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

bool started_alone = false;

bool is_console(DWORD which)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Wine's own library has a routine that Windows's lacks.
bool under_wine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

void note_how_started()
{
    const char* faked = std::getenv("COLLECTION_ALONE_IN_CONSOLE");
    if (faked != nullptr && std::string_view(faked) == "1") {
        started_alone = true;
        SetEnvironmentVariableW(L"COLLECTION_ALONE_IN_CONSOLE", nullptr);
        _putenv("COLLECTION_ALONE_IN_CONSOLE=");
        return;
    }
    // cmd, PowerShell or a terminal share the console with the program; a
    // console made for this program alone lists it and nothing else. Input
    // and output must both be that console: redirected, nobody would see the
    // request or could answer it. Under Wine a program started from a Unix
    // shell lists no other process either, as that shell is none of
    // Windows's, but its terminal stays open: there it never waits.
    DWORD processes[2];
    started_alone = GetConsoleProcessList(processes, 2) == 1 && !under_wine() && is_console(STD_INPUT_HANDLE) &&
                    is_console(STD_OUTPUT_HANDLE);
}

void wait_if_started_alone(HANDLE console)
{
    if (!started_alone) {
        return;
    }
    started_alone = false;
    static const char request[] = "\nPress Enter to close this window";
    if (console != nullptr) {
        DWORD written = 0;
        WriteConsoleA(console, request, sizeof request - 1, &written, nullptr);
    } else {
        std::fputs(request, stdout);
        std::fflush(stdout);
    }
    // A console in line mode hands the line over when Enter is pressed.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char byte = 0;
    DWORD got = 0;
    while (ReadFile(input, &byte, 1, &got, nullptr) != 0 && got == 1 && byte != '\n' && byte != '\r') {}
}

}  // namespace platform
