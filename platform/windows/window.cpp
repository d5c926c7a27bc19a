// The window system: the real calls of the Windows user interface, in their
// wide-character forms, so that the title reads right on a system of any code
// page. The window is then a Unicode window all through: its class, its
// default procedure and the message calls are all the ...W ones.
#include "platform/window.h"

#include <windows.h>

#include <string>

#include "wide_text.h"

namespace platform {

// On x86-64 there is one calling convention, and a handle is a pointer, so a
// window_procedure is exactly a WNDPROC and the records match MSG's fields.
static_assert(sizeof(void*) == 8, "the Windows build targets x86-64");
static_assert(sizeof(message_param) == sizeof(WPARAM) && sizeof(message_value) == sizeof(LPARAM));
static_assert(wm_create == WM_CREATE && wm_destroy == WM_DESTROY && wm_paint == WM_PAINT && wm_close == WM_CLOSE &&
              wm_quit == WM_QUIT);
static_assert(sm_cycaption == SM_CYCAPTION && sm_cxdlgframe == SM_CXDLGFRAME && sm_cydlgframe == SM_CYDLGFRAME);
static_assert(ws_visible == WS_VISIBLE && ws_sysmenu == WS_SYSMENU && dib_rgb_colors == DIB_RGB_COLORS);

namespace {

MSG native(const message& record)
{
    MSG taken{};
    taken.hwnd = static_cast<HWND>(record.window);
    taken.message = record.id;
    taken.wParam = record.wparam;
    taken.lParam = record.lparam;
    return taken;
}

}  // namespace

instance_handle module_instance()
{
    // GetWindowLongA(GWL_HINSTANCE) in its 64-bit form; for no window it
    // yields null, which stands for the program's own module.
    return reinterpret_cast<instance_handle>(GetWindowLongPtrA(nullptr, GWLP_HINSTANCE));
}

bool register_window_class(const window_class& record)
{
    const std::wstring class_name = wide_text(record.class_name);
    WNDCLASSEXW native_class{};
    native_class.cbSize = sizeof native_class;
    native_class.style = record.style;
    native_class.lpfnWndProc = reinterpret_cast<WNDPROC>(record.procedure);
    native_class.hInstance = static_cast<HINSTANCE>(record.instance);
    native_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    native_class.lpszClassName = class_name.c_str();
    return RegisterClassExW(&native_class) != 0;
}

int system_metric(int index)
{
    return GetSystemMetrics(index);
}

window_handle create_window(const char* class_name, const char* title, std::uint32_t style, int x, int y, int width,
                            int height, instance_handle instance)
{
    return CreateWindowExW(0, wide_text(class_name).c_str(), wide_text(title).c_str(), style, x, y, width, height,
                           nullptr, nullptr, static_cast<HINSTANCE>(instance), nullptr);
}

message_value default_window_procedure(window_handle window, unsigned id, message_param wparam, message_value lparam)
{
    return DefWindowProcW(static_cast<HWND>(window), id, wparam, lparam);
}

device_context begin_paint(window_handle window, paint_record& record)
{
    auto* paint = new PAINTSTRUCT{};
    record.native = paint;
    record.context = BeginPaint(static_cast<HWND>(window), paint);
    return record.context;
}

void end_paint(window_handle window, const paint_record& record)
{
    auto* paint = static_cast<PAINTSTRUCT*>(record.native);
    EndPaint(static_cast<HWND>(window), paint);
    delete paint;
}

int set_dib_bits_to_device(device_context context, int x, int y, unsigned width, unsigned height, int source_x,
                           int source_y, unsigned first_line, unsigned lines, const void* bits, const void* header,
                           unsigned colour_use)
{
    return SetDIBitsToDevice(static_cast<HDC>(context), x, y, width, height, source_x, source_y, first_line, lines,
                             bits, static_cast<const BITMAPINFO*>(header), colour_use);
}

bool peek_message(message& taken)
{
    MSG native_message;
    if (PeekMessageW(&native_message, nullptr, 0, 0, PM_REMOVE) == 0) {
        return false;
    }
    taken = {native_message.hwnd, native_message.message, native_message.wParam, native_message.lParam};
    return true;
}

void translate_message(const message& taken)
{
    const MSG native_message = native(taken);
    TranslateMessage(&native_message);
}

message_value dispatch_message(const message& taken)
{
    const MSG native_message = native(taken);
    return DispatchMessageW(&native_message);
}

bool post_message(window_handle window, unsigned id, message_param wparam, message_value lparam)
{
    return PostMessageW(static_cast<HWND>(window), id, wparam, lparam) != 0;
}

void post_quit_message(int exit_code)
{
    PostQuitMessage(exit_code);
}

}  // namespace platform
