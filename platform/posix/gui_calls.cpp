// The programs' window and dialog calls, taken from the GTK module on first
// use (PLATFORM_GTK_MODULE, the module's file name, beside the program), or
// from the null backend when the build has no GTK, the module cannot be
// loaded or it finds no display.
#include "gui_calls.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/console_keys.h"

namespace platform {

namespace {

#ifdef PLATFORM_GTK_MODULE
// The directory of the running program, from the kernel's link to it.
std::string program_directory()
{
    char path[4096];
    // readlink adds no terminator, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return ".";
    }
    const std::string whole(path, static_cast<std::size_t>(length));
    const auto slash = whole.rfind('/');
    // "/opt/app/view" gives "/opt/app"; a program in the root directory gives an empty string, to
    // which load_module adds the slash.
    return slash == std::string::npos ? "." : whole.substr(0, slash);
}

// Null when the module cannot be opened, lacks the entry, or its entry finds no display; calls()
// then falls back. The module is never closed, since the returned table and its functions live
// inside it.
const gui_calls* load_module()
{
    const std::string path = program_directory() + "/" PLATFORM_GTK_MODULE;
    // RTLD_NOW resolves every function here, so a module that cannot be linked fails now, while
    // the null backend can still be chosen, and not in a later call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "platform: no window system: %s\n", dlerror());
        return nullptr;
    }
    // decltype only borrows the declared type from gui_calls.h; the program needs no
    // platform_gtk_calls of its own to link.
    auto* entry = reinterpret_cast<decltype(&platform_gtk_calls)>(dlsym(module, "platform_gtk_calls"));
    return entry != nullptr ? entry(restore_console) : nullptr;
}
#endif

const gui_calls& calls()
{
    // Chosen once, by whichever call comes first, and kept for the run: a failed load is not tried
    // again, and no window handle meets the other backend.
    static const gui_calls& chosen = []() -> const gui_calls& {
#ifdef PLATFORM_GTK_MODULE
        if (const gui_calls* loaded = load_module()) {
            return *loaded;
        }
#endif
        return no_gui_calls();
    }();
    return chosen;
}

}  // namespace

bool get_open_file_name(open_file_name& settings)
{
    return calls().get_open_file_name(settings);
}

instance_handle module_instance()
{
    return calls().module_instance();
}

bool register_window_class(const window_class& record)
{
    return calls().register_window_class(record);
}

int system_metric(int index)
{
    return calls().system_metric(index);
}

// Null is how a caller learns there is no window system: the null backend still accepts the class
// registration before it.
window_handle create_window(const char* class_name, const char* title, std::uint32_t style, int x, int y, int width,
                            int height, instance_handle instance)
{
    return calls().create_window(class_name, title, style, x, y, width, height, instance);
}

message_value default_window_procedure(window_handle window, unsigned id, message_param wparam, message_value lparam)
{
    return calls().default_window_procedure(window, id, wparam, lparam);
}

device_context begin_paint(window_handle window, paint_record& record)
{
    return calls().begin_paint(window, record);
}

void end_paint(window_handle window, const paint_record& record)
{
    calls().end_paint(window, record);
}

int set_dib_bits_to_device(device_context context, int x, int y, unsigned width, unsigned height, int source_x,
                           int source_y, unsigned first_line, unsigned lines, const void* bits, const void* header,
                           unsigned colour_use)
{
    return calls().set_dib_bits_to_device(context, x, y, width, height, source_x, source_y, first_line, lines, bits,
                                          header, colour_use);
}

bool peek_message(message& taken)
{
    return calls().peek_message(taken);
}

void translate_message(const message& taken)
{
    calls().translate_message(taken);
}

message_value dispatch_message(const message& taken)
{
    return calls().dispatch_message(taken);
}

bool post_message(window_handle window, unsigned id, message_param wparam, message_value lparam)
{
    return calls().post_message(window, id, wparam, lparam);
}

// Each backend keeps its own quit request, so this must reach the same table as peek_message: code
// 3 posted here comes back there as wm_quit with wparam 3.
void post_quit_message(int exit_code)
{
    calls().post_quit_message(exit_code);
}

}  // namespace platform
