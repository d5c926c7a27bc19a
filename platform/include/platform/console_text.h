// The console texts on their way to a Windows console: the programs print
// bytes in their text encoding (code page 932, or UTF-8 for the tour), and a
// console shows them right only in UTF-16, whatever its own code page is. The
// bytes arrive in pieces, and a character may be cut between two pieces.
#pragma once

#include <cstddef>

namespace platform {

constexpr unsigned code_page_shift_jis = 932;
constexpr unsigned code_page_utf8 = 65001;

// How many of the first `size` bytes make whole characters of `code_page`
// (932 or 65001): the rest, at most three bytes, begins a character that the
// next piece completes. A byte that can begin no character counts as whole,
// so that a broken text is shown, not held back.
std::size_t whole_characters(const char* bytes, std::size_t size, unsigned code_page);

}  // namespace platform
