// A program started by a double-click has a console of its own, which closes
// the moment the program ends: its last lines would flash by unread. Every
// program of the Windows build (and the tour) then waits for Enter at its end.
// Started from cmd or PowerShell, or with its output redirected, it never
// waits.
#pragma once

#include <windows.h>

namespace platform {

// Called once before main, while the standard handles are still the ones the
// program was started with: whether it is alone in its console. Setting
// COLLECTION_ALONE_IN_CONSOLE=1 makes it so, whatever its streams are (the
// tests' way to see the wait); the setting is then removed from the
// environment, so that no program started from this one waits too.
void note_how_started();

// At the end of the program, after its last output has reached the console
// (`console`, or its standard output when that is null): when it was alone in
// its console, asks for Enter and waits for it (or for the end of the input).
void wait_if_started_alone(HANDLE console);

}  // namespace platform
