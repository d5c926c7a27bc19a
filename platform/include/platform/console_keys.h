// Polling the console for key presses, in the manner of _kbhit and _getch.
//
// Where standard input is not a console (a pipe, a file), a waiting byte
// counts as a key press.
#pragma once

namespace platform {

// Nonzero when a key press waits; neither takes it nor waits.
bool key_hit();

// Takes one key press without echo, waiting for one if none waits; -1 when
// the input has ended.
int get_key();

// True once standard input is known to hold no more key presses: it is not
// a console and has reached its end (or cannot be read at all).
bool key_input_ended();

// While one of these lives, the console hands over each key press at once and
// shows none of them; it is put back as it was when the object goes, and also
// when the program is ended by a signal or by exit().
// Puts the console back as it was before the key_session, at once: for a
// program that is about to end in a way that skips exit().
void restore_console();

class key_session {
public:
    key_session();
    ~key_session();
    key_session(const key_session&) = delete;
    key_session& operator=(const key_session&) = delete;
};

}  // namespace platform
