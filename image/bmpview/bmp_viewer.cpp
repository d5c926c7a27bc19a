// The viewer window and the wait for a key in the console.
#include <climits>
#include <cstdint>
#include <cstdio>

#include "bmpview.h"
#include "platform/console_keys.h"

using namespace platform;

namespace {

// The number of rows: a negative height stands for rows stored top-down, and
// the window shows those the other way up, first stored row at the top.
unsigned picture_rows()
{
    const std::int64_t height = bmp_height();
    return static_cast<unsigned>(height < 0 ? -height : height);
}

// Ends the wait: through the window's destroy message, as closing it does;
// with no window to send it to, the quit request is posted directly.
void end_wait(window_handle window)
{
    if (window != nullptr) {
        post_message(window, wm_destroy, 0, 0);
    } else {
        post_quit_message(0);
    }
}

}  // namespace

window_handle create_view_window()
{
    const instance_handle instance = module_instance();
    window_class record;
    record.style = 0;
    record.procedure = view_window_proc;
    record.instance = instance;
    record.class_name = "TEST";
    if (!register_window_class(record)) {
        return nullptr;
    }
    const int caption = system_metric(sm_cycaption);
    const int frame_width = system_metric(sm_cxdlgframe);
    const int frame_height = system_metric(sm_cydlgframe);

    // The client area is exactly the picture.
    const std::int64_t width = static_cast<std::int64_t>(bmp_width()) + 2 * frame_width;
    const std::int64_t height = static_cast<std::int64_t>(picture_rows()) + 2 * frame_height + caption;
    if (width > INT_MAX || height > INT_MAX) {
        return nullptr;  // no window can be that large
    }
    return create_window("TEST", "表示ウィンドウ", ws_visible | ws_sysmenu, cw_usedefault, cw_usedefault,
                         static_cast<int>(width), static_cast<int>(height), instance);
}

message_value view_window_proc(window_handle window, unsigned id, message_param wparam, message_value lparam)
{
    switch (id) {
    case wm_paint: {
        // The whole picture, unscaled, whatever part needs painting.
        paint_record record;
        const device_context context = begin_paint(window, record);
        const unsigned rows = picture_rows();
        set_dib_bits_to_device(context, 0, 0, static_cast<unsigned>(bmp_width()), rows, 0, 0, 0, rows, image_bits,
                               image_block, dib_rgb_colors);
        end_paint(window, record);
        return 0;
    }
    case wm_destroy: post_quit_message(0); return 0;
    default: return default_window_procedure(window, id, wparam, lparam);
    }
}

void run_viewer()
{
    const window_handle window = create_view_window();
    const key_session keys;  // keys are taken as typed, not echoed, until the wait ends
    std::fprintf(stdout, "Enterキーを押せば終わります...");
    std::fflush(stdout);

    // The id of the last message taken; the pass that takes the quit request
    // is the last.
    message remembered;
    remembered.id = wm_create;
    for (;;) {
        message taken;
        if (peek_message(taken)) {
            translate_message(taken);
            dispatch_message(taken);
            remembered = taken;
        }
        if (key_hit()) {
            end_wait(window);
            get_key();
        } else if (window == nullptr && key_input_ended()) {
            // Without a window, an input that has ended can bring no key and
            // nothing can be closed: the wait ends here.
            post_quit_message(0);
        }
        if (remembered.id == wm_quit) {
            break;
        }
    }
}
