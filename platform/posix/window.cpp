// The window system as a GTK 3 stand-in. Each window is a top-level
// GtkWindow holding one drawing area, the client area; the messages of the
// program wait in a queue of our own, and GTK runs only inside peek_message,
// so that every window procedure runs on the polling thread, from the loop.
#include "platform/window.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "gtk_stand_in.h"
#include "platform/console_keys.h"

#if defined(GDK_WINDOWING_X11) && defined(PLATFORM_X11)
#include <gdk/gdkx.h>
#endif

namespace platform {

namespace {

// The frame and the title bar are drawn by the desktop's window manager; the
// stand-in reports the sizes of a classic fixed frame and takes exactly these
// off again, so the client area is the size the program asked for.
constexpr int caption_height = 23;
constexpr int frame_width = 3;
constexpr int frame_height = 3;

// X cannot make a window side longer than this.
constexpr int longest_side = 32767;

struct class_entry {
    std::string name;
    window_procedure procedure;
};

struct stand_in_window {
    GtkWidget* top = nullptr;
    window_procedure procedure = nullptr;
    bool destroyed = false;
};

std::vector<class_entry> classes;
// Every window made, for as long as the program runs, so that handles stay
// comparable after a destroy; a deque never moves what it holds.
std::deque<stand_in_window> windows;
std::deque<message> queue;
bool quit_posted = false;
int quit_code = 0;
cairo_t* painting = nullptr;  // the drawing of the paint being handled

std::int32_t read_int32(const void* at)
{
    std::int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

std::uint16_t read_uint16(const void* at)
{
    std::uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

gboolean on_draw(GtkWidget*, cairo_t* drawing, gpointer data)
{
    auto* window = static_cast<stand_in_window*>(data);
    if (!window->destroyed) {
        painting = drawing;
        window->procedure(window, wm_paint, 0, 0);
        painting = nullptr;
    }
    return TRUE;
}

// The close box (or the window manager's close): the window stays until the
// procedure's default handling of wm_close destroys it.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data)
{
    post_message(data, wm_close, 0, 0);
    return TRUE;
}

#if defined(GDK_WINDOWING_X11) && defined(PLATFORM_X11)
XIOErrorHandler display_lost_by_gdk = nullptr;

// GDK ends the program with _exit() when the X server goes away, which skips
// the handlers that put the console back; so that is done first.
int on_display_lost(Display* display)
{
    restore_console();
    return display_lost_by_gdk != nullptr ? display_lost_by_gdk(display) : 0;
}
#endif

}  // namespace

void gtk::watch_display_loss()
{
#if defined(GDK_WINDOWING_X11) && defined(PLATFORM_X11)
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
        display_lost_by_gdk = XSetIOErrorHandler(on_display_lost);
    }
#endif
}

instance_handle module_instance()
{
    return nullptr;
}

bool register_window_class(const window_class& record)
{
    for (const auto& entry : classes) {
        if (entry.name == record.class_name) {
            return false;
        }
    }
    classes.push_back({record.class_name, record.procedure});
    return true;
}

int system_metric(int index)
{
    switch (index) {
    case sm_cycaption: return caption_height;
    case sm_cxdlgframe: return frame_width;
    case sm_cydlgframe: return frame_height;
    default: return 0;
    }
}

window_handle create_window(const char* class_name, const char* title, std::uint32_t style, int, int, int width,
                            int height, instance_handle)
{
    window_procedure procedure = nullptr;
    for (const auto& entry : classes) {
        if (entry.name == class_name) {
            procedure = entry.procedure;
        }
    }
    const long long client_width = static_cast<long long>(width) - 2 * frame_width;
    const long long client_height = static_cast<long long>(height) - 2 * frame_height - caption_height;
    if (procedure == nullptr || client_width < 0 || client_height < 0 || client_width > longest_side ||
        client_height > longest_side) {
        return nullptr;
    }
    stand_in_window* window = &windows.emplace_back();
    window->procedure = procedure;
    window->top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window->top), gtk::utf8(title).c_str());
    gtk_window_set_resizable(GTK_WINDOW(window->top), FALSE);
    GtkWidget* client = gtk_drawing_area_new();
    gtk_widget_set_size_request(client, static_cast<int>(client_width), static_cast<int>(client_height));
    gtk_container_add(GTK_CONTAINER(window->top), client);
    g_signal_connect(client, "draw", G_CALLBACK(on_draw), window);
    g_signal_connect(window->top, "delete-event", G_CALLBACK(on_delete), window);
    if ((style & ws_visible) != 0) {
        gtk_widget_show_all(window->top);
    }
    return window;
}

message_value default_window_procedure(window_handle handle, unsigned id, message_param, message_value)
{
    auto* window = static_cast<stand_in_window*>(handle);
    if (id == wm_close && window != nullptr && !window->destroyed) {
        window->destroyed = true;
        gtk_widget_destroy(window->top);
        window->procedure(window, wm_destroy, 0, 0);
    }
    return 0;
}

device_context begin_paint(window_handle, paint_record& record)
{
    record.context = painting;
    return record.context;
}

void end_paint(window_handle, const paint_record&) {}

int set_dib_bits_to_device(device_context context, int x, int y, unsigned width, unsigned height, int source_x,
                           int source_y, unsigned first_line, unsigned lines, const void* bits, const void* header,
                           unsigned colour_use)
{
    // The stand-in draws what the viewer asks for: a whole uncompressed 24-bit
    // picture from its first scan line.
    const auto* info = static_cast<const unsigned char*>(header);
    auto* drawing = static_cast<cairo_t*>(context);
    const std::int32_t dib_width = read_int32(info + 4);
    const std::int32_t dib_height = read_int32(info + 8);
    if (drawing == nullptr || read_uint16(info + 14) != 24 || colour_use != dib_rgb_colors || source_x != 0 ||
        source_y != 0 || first_line != 0 || dib_width < 0 || width > static_cast<unsigned>(dib_width) ||
        width > longest_side || height > longest_side) {
        return 0;
    }
    const bool top_down = dib_height < 0;
    const unsigned stored_rows = top_down ? 0u - static_cast<unsigned>(dib_height) : static_cast<unsigned>(dib_height);
    const unsigned rows = std::min({height, lines, stored_rows});
    if (width == 0 || rows == 0) {
        return static_cast<int>(rows);
    }
    const std::size_t dib_stride = (static_cast<std::size_t>(dib_width) * 3 + 3) / 4 * 4;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);  // no memory for so large a picture: nothing drawn
        return 0;
    }
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* target = cairo_image_surface_get_data(surface);
    std::memset(target, 0, static_cast<std::size_t>(stride) * height);
    for (unsigned row = 0; row < rows; ++row) {
        // A bottom-up picture stores its bottom line first.
        const unsigned line = top_down ? row : height - 1 - row;
        const auto* from = static_cast<const unsigned char*>(bits) + row * dib_stride;
        auto* to = reinterpret_cast<std::uint32_t*>(target + static_cast<std::size_t>(line) * stride);
        for (unsigned column = 0; column < width; ++column) {
            const unsigned char* pixel = from + 3 * static_cast<std::size_t>(column);
            to[column] =
                static_cast<std::uint32_t>(pixel[2]) << 16 | static_cast<std::uint32_t>(pixel[1]) << 8 | pixel[0];
        }
    }
    cairo_surface_mark_dirty(surface);
    cairo_save(drawing);
    cairo_set_operator(drawing, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(drawing, surface, x, y);
    cairo_rectangle(drawing, x, y, width, height);
    cairo_fill(drawing);
    cairo_restore(drawing);
    cairo_surface_destroy(surface);
    return static_cast<int>(rows);
}

bool peek_message(message& taken)
{
    if (queue.empty() && !quit_posted && gtk_events_pending()) {
        gtk_main_iteration_do(FALSE);
    }
    if (!queue.empty()) {
        taken = queue.front();
        queue.pop_front();
        return true;
    }
    if (quit_posted) {
        quit_posted = false;
        taken = {nullptr, wm_quit, static_cast<message_param>(quit_code), 0};
        return true;
    }
    return false;
}

void translate_message(const message&) {}

message_value dispatch_message(const message& taken)
{
    auto* window = static_cast<stand_in_window*>(taken.window);
    if (window == nullptr || window->destroyed) {
        return 0;
    }
    return window->procedure(window, taken.id, taken.wparam, taken.lparam);
}

bool post_message(window_handle handle, unsigned id, message_param wparam, message_value lparam)
{
    auto* window = static_cast<stand_in_window*>(handle);
    if (window == nullptr || window->destroyed) {
        return false;
    }
    queue.push_back({handle, id, wparam, lparam});
    return true;
}

void post_quit_message(int exit_code)
{
    quit_posted = true;
    quit_code = exit_code;
}

}  // namespace platform
