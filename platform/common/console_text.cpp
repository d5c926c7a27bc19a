#include "platform/console_text.h"

namespace platform {

namespace {

// Code page 932: a lead byte and one trail byte, or one byte alone.
bool shift_jis_lead(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// UTF-8: the length of the sequence that `byte` begins; 1 for anything else.
std::size_t utf8_length(unsigned char byte)
{
    if (byte >= 0xC2 && byte <= 0xDF) {
        return 2;
    }
    if (byte >= 0xE0 && byte <= 0xEF) {
        return 3;
    }
    if (byte >= 0xF0 && byte <= 0xF4) {
        return 4;
    }
    return 1;
}

bool continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::size_t whole_characters(const char* bytes, std::size_t size, unsigned code_page)
{
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t at = 0;
    while (at < size) {
        std::size_t length = 1;
        if (code_page == code_page_shift_jis) {
            length = shift_jis_lead(text[at]) ? 2 : 1;
        } else if (code_page == code_page_utf8) {
            length = utf8_length(text[at]);
            // A sequence broken before its end is as long as it is whole.
            for (std::size_t next = 1; next < length && at + next < size; ++next) {
                if (!continuation(text[at + next])) {
                    length = next;
                    break;
                }
            }
        }
        if (at + length > size) {
            return at;
        }
        at += length;
    }
    return at;
}

}  // namespace platform
