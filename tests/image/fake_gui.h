// A fake window system, file dialog and console for the viewer's logic. It
// keeps the rules of the real ones (one queue, the quit request last, a close
// that destroys the window and sends wm_destroy, nothing for a destroyed
// window) and writes every call into a log.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/window.h"

namespace fake {

struct state {
    std::vector<std::string> log;
    bool registration_works = true;
    bool creation_works = true;
    int caption = 20, frame_width = 3, frame_height = 4;

    // The console: keys[n] becomes visible at the pass (peek) number keys_at[n].
    std::deque<int> keys_at;
    int keys_taken = 0;
    bool input_ended = false;
    int sessions_open = 0;

    // The user closes the window when the peek with this number starts.
    int close_at = -1;

    int peeks = 0;
    bool destroyed = false;
    platform::window_procedure procedure = nullptr;
    std::deque<platform::message> queue;
    bool quit_posted = false;
    int quits_taken = 0;

    // The dialog.
    std::string dialog_answer;  // empty: cancelled
    std::string dialog_filter;  // the filter list as handed over, zeros included
    std::string dialog_file_before;
    unsigned dialog_index = 0, dialog_max_file = 0, dialog_flags = 0;
};

// The fake's one state, fresh for each test.
state& now();
void reset();

// The handle and the drawing context that the fake hands out.
platform::window_handle window();
platform::device_context context();

// Keys that become visible at the given pass.
void keys_at(std::initializer_list<int> passes);

}  // namespace fake
