// The null backend: the window system and the file dialog wherever there is
// none, whether the build found no GTK, its module cannot be loaded or GTK
// finds no display (gtk_calls.cpp). The dialog is never shown and no window
// can be created, so a program goes on as it does on a console alone; the
// quit request still comes, with its code, as on every window system.
#include "gui_calls.h"

namespace platform {

namespace none {

bool quit_posted = false;
int quit_code = 0;

bool get_open_file_name(open_file_name&)
{
    return false;
}

instance_handle module_instance()
{
    return nullptr;
}

bool register_window_class(const window_class&)
{
    return true;
}

int system_metric(int)
{
    return 0;
}

window_handle create_window(const char*, const char*, std::uint32_t, int, int, int, int, instance_handle)
{
    return nullptr;
}

message_value default_window_procedure(window_handle, unsigned, message_param, message_value)
{
    return 0;
}

device_context begin_paint(window_handle, paint_record& record)
{
    record.context = nullptr;
    return nullptr;
}

void end_paint(window_handle, const paint_record&) {}

int set_dib_bits_to_device(device_context, int, int, unsigned, unsigned, int, int, unsigned, unsigned, const void*,
                           const void*, unsigned)
{
    return 0;
}

bool peek_message(message& taken)
{
    if (!quit_posted) {
        return false;
    }
    quit_posted = false;
    taken = {nullptr, wm_quit, static_cast<message_param>(quit_code), 0};
    return true;
}

void translate_message(const message&) {}

message_value dispatch_message(const message&)
{
    return 0;
}

bool post_message(window_handle, unsigned, message_param, message_value)
{
    return false;
}

void post_quit_message(int exit_code)
{
    quit_posted = true;
    quit_code = exit_code;
}

}  // namespace none

const gui_calls& no_gui_calls()
{
    static const gui_calls table{none::get_open_file_name, none::module_instance,   none::register_window_class,
                                 none::system_metric,      none::create_window,     none::default_window_procedure,
                                 none::begin_paint,        none::end_paint,         none::set_dib_bits_to_device,
                                 none::peek_message,       none::translate_message, none::dispatch_message,
                                 none::post_message,       none::post_quit_message};
    return table;
}

}  // namespace platform
