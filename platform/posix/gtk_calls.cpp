// The GTK module's entry: the stand-ins of window.cpp and file_dialog.cpp as
// one table, and the program's own console restore for them to call.
#include "gtk_stand_in.h"
#include "gui_calls.h"
#include "platform/console_keys.h"

namespace {

void (*program_restore_console)() = nullptr;

}  // namespace

namespace platform {

void restore_console()
{
    if (program_restore_console != nullptr) {
        program_restore_console();
    }
}

}  // namespace platform

extern "C" __attribute__((visibility("default"))) const platform::gui_calls* platform_gtk_calls(
    void (*restore_console)())
{
    using namespace platform;
    static const gui_calls table{get_open_file_name, module_instance,   register_window_class,
                                 system_metric,      create_window,     default_window_procedure,
                                 begin_paint,        end_paint,         set_dib_bits_to_device,
                                 peek_message,       translate_message, dispatch_message,
                                 post_message,       post_quit_message};
    program_restore_console = restore_console;
    // Without a display the program takes the null backend (gui_none.cpp), as
    // where there is no GTK at all: the stand-ins below may take GTK as started.
    return gtk::ready() ? &table : nullptr;
}
