// A window system in the shape of the Windows user interface: a window
// class, one procedure per class, a thread message queue that is polled, and
// painting of device-independent bitmaps. On Windows these are the real calls;
// elsewhere a GTK 3 stand-in. What a program may rely on, on both:
// - messages posted to a window, and the quit request, wait in one queue that
//   peek_message empties in order, the quit request after the others;
// - a close request by the user arrives as a message whose default handling
//   destroys the window, which sends it wm_destroy at once;
// - a window that needs painting has its procedure called with wm_paint on
//   the polling thread, while it polls (the stand-in calls it from inside
//   peek_message instead of returning the message);
// - nothing reaches a destroyed window.
#pragma once

#include <cstdint>

namespace platform {

using window_handle = void*;           // HWND
using instance_handle = void*;         // HINSTANCE
using device_context = void*;          // HDC
using message_param = std::uintptr_t;  // WPARAM
using message_value = std::intptr_t;   // LPARAM and LRESULT

using window_procedure = message_value (*)(window_handle window, unsigned id, message_param wparam,
                                           message_value lparam);

// Message ids, with the values of the Windows user interface.
constexpr unsigned wm_create = 0x0001;
constexpr unsigned wm_destroy = 0x0002;
constexpr unsigned wm_paint = 0x000F;
constexpr unsigned wm_close = 0x0010;
constexpr unsigned wm_quit = 0x0012;

// System metrics.
constexpr int sm_cycaption = 4;   // the height of a title bar
constexpr int sm_cxdlgframe = 7;  // the width of a fixed (dialog) frame
constexpr int sm_cydlgframe = 8;  // the height of a fixed (dialog) frame

// Window styles and the position left to the system.
constexpr std::uint32_t ws_visible = 0x10000000;
constexpr std::uint32_t ws_sysmenu = 0x00080000;
constexpr int cw_usedefault = static_cast<int>(0x80000000u);

// Colour use of a device-independent bitmap: its pixels are the colours.
constexpr unsigned dib_rgb_colors = 0;

struct window_class {
    std::uint32_t style = 0;
    window_procedure procedure = nullptr;
    instance_handle instance = nullptr;
    const char* class_name = nullptr;
    // The cursor is the standard arrow, there is no icon, no menu and no
    // background brush (the background is never erased).
};

struct message {
    window_handle window = nullptr;
    unsigned id = 0;
    message_param wparam = 0;
    message_value lparam = 0;
};

struct paint_record {
    device_context context = nullptr;
    void* native = nullptr;  // what the window system keeps between begin and end
};

// GetWindowLongA(no window, GWL_HINSTANCE): the handle of the program's module.
instance_handle module_instance();

// RegisterClassExA with the arrow cursor; false on failure.
bool register_window_class(const window_class& record);

// GetSystemMetrics.
int system_metric(int index);

// CreateWindowExA with no extended style, parent, menu or creation data;
// width and height are the outer size. Null on failure.
window_handle create_window(const char* class_name, const char* title, std::uint32_t style, int x, int y, int width,
                            int height, instance_handle instance);

// DefWindowProcA.
message_value default_window_procedure(window_handle window, unsigned id, message_param wparam, message_value lparam);

// BeginPaint and EndPaint.
device_context begin_paint(window_handle window, paint_record& record);
void end_paint(window_handle window, const paint_record& record);

// SetDIBitsToDevice: `header` is a BITMAPINFOHEADER as stored in a BMP file.
int set_dib_bits_to_device(device_context context, int x, int y, unsigned width, unsigned height, int source_x,
                           int source_y, unsigned first_line, unsigned lines, const void* bits, const void* header,
                           unsigned colour_use);

// PeekMessageA for any window and all messages, PM_REMOVE: takes the next
// message without waiting; false when there was none.
bool peek_message(message& taken);
void translate_message(const message& taken);
message_value dispatch_message(const message& taken);

// PostMessageA; false when the message could not be posted.
bool post_message(window_handle window, unsigned id, message_param wparam, message_value lparam);

// PostQuitMessage.
void post_quit_message(int exit_code);

}  // namespace platform
