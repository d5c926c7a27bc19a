/*
 * Stands in for the window, message, key and dialog calls of the platform layer with one in-memory
 * state, which a test prepares beforehand and inspects afterwards. A posted message waits in the
 * queue until peek_message hands it out, and dispatch_message passes it to the procedure kept at
 * registration. The number of peeks serves as the clock: the user's close and the arrival of keys
 * are set in it. As the state outlives a single test, reset() has to come before the next test's
 * settings.
 */
#include "fake_gui.h"

#include <cstdio>
#include <cstring>

#include "platform/console_keys.h"
#include "platform/file_dialog.h"

namespace fake {

namespace {
state current;
// Only the addresses of these two count; being distinct, they let the log tell the right handle
// from a wrong one.
int window_object;
int context_object;
constexpr int pass_limit = 100000;  // a wait that does not end fails the test instead of hanging it

std::string hex(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}
}  // namespace

state& now()
{
    return current;
}

void reset()
{
    // This drops the window procedure too, so a class must be registered again before a message is
    // dispatched to the window.
    current = state{};
}

platform::window_handle window()
{
    return &window_object;
}

platform::device_context context()
{
    return &context_object;
}

void keys_at(std::initializer_list<int> passes)
{
    // The passes must ascend, since key_hit looks at the front alone: with {5, 2} the second key
    // stays hidden until the first is taken at pass 5.
    current.keys_at.assign(passes.begin(), passes.end());
}

}  // namespace fake

namespace platform {

using fake::current;

instance_handle module_instance()
{
    current.log.push_back("instance");
    return nullptr;
}

bool register_window_class(const window_class& record)
{
    current.log.push_back("register " + std::string(record.class_name) + " style " + std::to_string(record.style) +
                          (record.instance == nullptr ? " own module" : " other module"));
    current.procedure = record.procedure;
    return current.registration_works;
}

int system_metric(int index)
{
    current.log.push_back("metric " + std::to_string(index));
    switch (index) {
    case sm_cycaption: return current.caption;
    case sm_cxdlgframe: return current.frame_width;
    case sm_cydlgframe: return current.frame_height;
    }
    return -1000;
}

window_handle create_window(const char* class_name, const char* title, std::uint32_t style, int x, int y, int width,
                            int height, instance_handle)
{
    char text[200];
    std::snprintf(text, sizeof text, "create %s %s %08x %d %d %d x %d", class_name, title, style, x, y, width, height);
    current.log.push_back(text);
    return current.creation_works ? fake::window() : nullptr;
}

message_value default_window_procedure(window_handle window, unsigned id, message_param wparam, message_value lparam)
{
    current.log.push_back("default " + std::to_string(id) + " " + std::to_string(wparam) + " " +
                          std::to_string(lparam));
    // The flag is set before the procedure runs, so a second wm_close from inside its wm_destroy
    // handling cannot destroy the window twice, and posts made there are refused.
    if (id == wm_close && !current.destroyed) {
        current.destroyed = true;
        current.procedure(window, wm_destroy, 0, 0);
    }
    return 1000 + id;
}

device_context begin_paint(window_handle window, paint_record& record)
{
    current.log.push_back(window == fake::window() ? "begin paint" : "begin paint elsewhere");
    record.context = fake::context();
    return record.context;
}

void end_paint(window_handle window, const paint_record& record)
{
    current.log.push_back(window == fake::window() && record.context == fake::context() ? "end paint"
                                                                                        : "end paint elsewhere");
}

int set_dib_bits_to_device(device_context context, int x, int y, unsigned width, unsigned height, int source_x,
                           int source_y, unsigned first_line, unsigned lines, const void* bits, const void* header,
                           unsigned colour_use)
{
    char text[200];
    std::snprintf(text, sizeof text, "draw %s %d %d %u %u %d %d %u %u %s %s %u",
                  context == fake::context() ? "context" : "other", x, y, width, height, source_x, source_y, first_line,
                  lines, fake::hex(bits).c_str(), fake::hex(header).c_str(), colour_use);
    current.log.push_back(text);
    return static_cast<int>(lines);
}

bool peek_message(message& taken)
{
    // The close joins the back of the queue: with close_at 3 and an empty queue the third peek
    // itself returns it, otherwise earlier messages go first.
    if (++current.peeks == current.close_at) {
        post_message(fake::window(), wm_close, 0, 0);
    }
    if (current.peeks > fake::pass_limit) {
        current.log.push_back("pass limit");
        current.quit_posted = true;
    }
    if (!current.queue.empty()) {
        taken = current.queue.front();
        current.queue.pop_front();
        return true;
    }
    // Reached only with an empty queue, so pending messages precede the quit. Clearing the flag
    // makes requests that pile up before this point yield a single wm_quit.
    if (current.quit_posted) {
        current.quit_posted = false;
        ++current.quits_taken;
        taken = {nullptr, wm_quit, 0, 0};
        return true;
    }
    taken = {fake::window(), 0xDEAD, 0, 0};  // what a caller must not take for a message
    return false;
}

void translate_message(const message& taken)
{
    current.log.push_back("translate " + std::to_string(taken.id));
}

message_value dispatch_message(const message& taken)
{
    current.log.push_back("dispatch " + std::to_string(taken.id));
    // Messages queued before the window was destroyed can still be taken, but end here without
    // reaching the procedure.
    if (taken.window != fake::window() || current.destroyed) {
        return 0;
    }
    return current.procedure(taken.window, taken.id, taken.wparam, taken.lparam);
}

bool post_message(window_handle window, unsigned id, message_param wparam, message_value lparam)
{
    current.log.push_back("post " + std::to_string(id) + (window == fake::window() ? " to the window" : " elsewhere"));
    if (window != fake::window() || current.destroyed) {
        return false;
    }
    current.queue.push_back({window, id, wparam, lparam});
    return true;
}

void post_quit_message(int exit_code)
{
    current.log.push_back("quit " + std::to_string(exit_code));
    current.quit_posted = true;
}

bool key_hit()
{
    // A key set for pass 3 is visible from the third peek until it is taken. Polling leaves no log
    // entry.
    return !current.keys_at.empty() && current.keys_at.front() <= current.peeks;
}

int get_key()
{
    current.log.push_back("take key");
    if (!key_hit()) {
        current.log.push_back("take key while none waits");
        return -1;
    }
    current.keys_at.pop_front();
    ++current.keys_taken;
    return 'k';
}

bool key_input_ended()
{
    // Keys whose pass has not come yet also hold back the end of input.
    return current.input_ended && current.keys_at.empty();
}

key_session::key_session()
{
    ++current.sessions_open;
}

key_session::~key_session()
{
    --current.sessions_open;
    current.log.push_back("session closed");
}

bool get_open_file_name(open_file_name& settings)
{
    const char* end = settings.filter;
    // The list ends at two zeros in a row: for a, 0, b, 0, 0 the loop stops at index 3, and end +
    // 2 keeps all five characters.
    while (*end != '\0' || end[1] != '\0') {
        ++end;
    }
    current.dialog_filter.assign(settings.filter, end + 2);
    // Saved before either outcome below overwrites the caller's buffer.
    current.dialog_file_before = settings.file;
    current.dialog_index = settings.filter_index;
    current.dialog_max_file = settings.max_file;
    current.dialog_flags = settings.flags;
    if (current.dialog_answer.empty()) {
        std::strcpy(settings.file, "changed by a cancelled dialog");
        return false;
    }
    std::strcpy(settings.file, current.dialog_answer.c_str());
    return true;
}

}  // namespace platform
