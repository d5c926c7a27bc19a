// Texts of a hand-in as the lab shows them, on a terminal, on a page and in a
// spreadsheet: a learner's bytes never reach them raw.
#pragma once

#include <cstdio>
#include <string>

namespace lab {

// The text with every byte that is not part of valid UTF-8 replaced by '?'.
inline std::string valid_utf8(const std::string& text)
{
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t n = 0; n < text.size();) {
        const auto lead = static_cast<unsigned char>(text[n]);
        std::size_t length = lead < 0x80                   ? 1
                             : lead >= 0xc2 && lead < 0xe0 ? 2
                             : lead >= 0xe0 && lead < 0xf0 ? 3
                             : lead >= 0xf0 && lead < 0xf5 ? 4
                                                           : 0;
        bool whole = length > 0 && n + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            whole = (static_cast<unsigned char>(text[n + k]) & 0xc0) == 0x80;
        }
        // No overlong three- or four-byte forms, no surrogates, nothing past U+10FFFF.
        if (whole && length >= 3) {
            const auto second = static_cast<unsigned char>(text[n + 1]);
            whole = !(lead == 0xe0 && second < 0xa0) && !(lead == 0xed && second >= 0xa0) &&
                    !(lead == 0xf0 && second < 0x90) && !(lead == 0xf4 && second >= 0x90);
        }
        if (whole) {
            kept.append(text, n, length);
            n += length;
        } else {
            kept += '?';
            ++n;
        }
    }
    return kept;
}

// A file's name as the terminal shows it: its control characters (a line
// break, an escape that would move the cursor) escaped as \xNN, a backslash
// as \\, and bytes that are not UTF-8 as '?'.
inline std::string printable_name(const std::string& name)
{
    std::string shown;
    for (char c : valid_utf8(name)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else if (c == '\\') {
            shown += "\\\\";
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace lab
