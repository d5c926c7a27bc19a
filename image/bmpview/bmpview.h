// The loaded picture, its loading and its viewer window, shared by every
// image program.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/window.h"

// The BMP file's bytes after its 14-byte file header, beginning with the info
// header; null while no picture is loaded.
extern unsigned char* image_block;
// The first pixel byte, inside image_block.
extern unsigned char* image_bits;

// Characters in the path buffer, terminating zero included.
constexpr int path_buffer_size = 260;

// Copies a path from the command line into the path buffer. A path too long
// for it is refused: message on standard error, result -1.
int copy_bmp_path(const char* argument, char* path);

// Shows the file-open dialog: 1 with the chosen path in `path`, else 0 with
// `path` as it was.
int select_bmp_file(char* path);

// Reads and checks the picture: 0 when it is loaded, -1 after a failure (its
// message printed, nothing kept).
int load_bmp_image(const char* path);

// Frees the loaded picture, if there is one.
void release_image();

// The width and the height of the loaded picture, from its info header.
inline std::int32_t bmp_width()
{
    std::int32_t value;
    std::memcpy(&value, image_block + 4, sizeof value);
    return value;
}

inline std::int32_t bmp_height()
{
    std::int32_t value;
    std::memcpy(&value, image_block + 8, sizeof value);
    return value;
}

// The viewer: a window whose client area is the picture, and the wait for a
// console key or the window's close.
platform::window_handle create_view_window();
platform::message_value view_window_proc(platform::window_handle window, unsigned id, platform::message_param wparam,
                                         platform::message_value lparam);
void run_viewer();
