// The common file-open dialog, in the shape of GetOpenFileNameA.
#pragma once

#include <cstdint>

namespace platform {

constexpr std::uint32_t ofn_hide_readonly = 0x00000004;    // OFN_HIDEREADONLY
constexpr std::uint32_t ofn_file_must_exist = 0x00001000;  // OFN_FILEMUSTEXIST

struct open_file_name {
    const char* filter = nullptr;    // pairs of display text and pattern, each zero-ended; a closing zero
    std::uint32_t filter_index = 0;  // 1 selects the first pair
    char* file = nullptr;            // in: the proposed name; out: the chosen full path
    std::uint32_t max_file = 0;      // characters `file` may receive, terminating zero included
    std::uint32_t flags = 0;
};

// Shows the dialog and waits for the user. Returns true, with the full path of
// the chosen file in `settings.file`, when a choice was confirmed; false when
// the dialog was cancelled or closed, could not be shown, or the path does not
// fit `max_file` (the buffer then keeps what it held).
bool get_open_file_name(open_file_name& settings);

}  // namespace platform
