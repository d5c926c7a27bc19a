/*
 * Holds at most one byte of input between the poll that fetches it and the take that consumes it;
 * the end of input, once seen, is final.
 */
#include "key_buffer.h"

#include "platform/console_keys.h"

namespace platform {

namespace {

bool has_pending = false;
unsigned char pending = 0;
bool input_ended = false;

void fill(bool wait)
{
    if (has_pending || input_ended) {
        return;
    }
    switch (key_steps::fetch_byte(wait, pending)) {
    case key_steps::fetched::byte: has_pending = true; break;
    case key_steps::fetched::ended: input_ended = true; break;
    case key_steps::fetched::nothing: break;
    }
}

}  // namespace

namespace key_buffer {

bool byte_waits()
{
    fill(false);
    return has_pending;
}

int take_byte()
{
    // A wait that was interrupted fetches nothing, so ask again until a byte or the end comes.
    while (!has_pending && !input_ended) {
        fill(true);
    }
    if (!has_pending) {
        return -1;
    }
    has_pending = false;
    return pending;
}

}  // namespace key_buffer

bool key_input_ended()
{
    return input_ended;
}

}  // namespace platform
