// The window system and the file dialog as one table of calls, so that the
// programs can take GTK's from a module loaded only when a window or a dialog
// is first asked for (gui_calls.cpp): a run with the viewer off never loads
// GTK and the libraries under it, which would take most of a small picture's
// run to load and set up.
#pragma once

#include "platform/file_dialog.h"
#include "platform/window.h"

namespace platform {

struct gui_calls {
    bool (*get_open_file_name)(open_file_name& settings);
    instance_handle (*module_instance)();
    bool (*register_window_class)(const window_class& record);
    int (*system_metric)(int index);
    window_handle (*create_window)(const char* class_name, const char* title, std::uint32_t style, int x, int y,
                                   int width, int height, instance_handle instance);
    message_value (*default_window_procedure)(window_handle window, unsigned id, message_param wparam,
                                              message_value lparam);
    device_context (*begin_paint)(window_handle window, paint_record& record);
    void (*end_paint)(window_handle window, const paint_record& record);
    int (*set_dib_bits_to_device)(device_context context, int x, int y, unsigned width, unsigned height, int source_x,
                                  int source_y, unsigned first_line, unsigned lines, const void* bits,
                                  const void* header, unsigned colour_use);
    bool (*peek_message)(message& taken);
    void (*translate_message)(const message& taken);
    message_value (*dispatch_message)(const message& taken);
    bool (*post_message)(window_handle window, unsigned id, message_param wparam, message_value lparam);
    void (*post_quit_message)(int exit_code);
};

// The null backend: no window and no dialog (gui_none.cpp).
const gui_calls& no_gui_calls();

}  // namespace platform

// The GTK module's one entry: its table of calls. The module puts the
// console back through `restore_console`, the program's own, when the
// display is lost.
extern "C" const platform::gui_calls* platform_gtk_calls(void (*restore_console)());
