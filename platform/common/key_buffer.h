// The one-byte key buffer of a standard input that is not a console, which
// both sides share; each side supplies the read of one byte.
#pragma once

namespace platform::key_steps {

enum class fetched { nothing, byte, ended };

// Reads one byte of standard input into `byte`: waiting for one when `wait`,
// else only if one is there. `ended` once the input has ended or cannot be
// read; `nothing` when no byte came (also after an interrupted wait).
fetched fetch_byte(bool wait, unsigned char& byte);

}  // namespace platform::key_steps

namespace platform::key_buffer {

// Whether a byte waits, fetching one if none is held yet; never waits.
bool byte_waits();

// Takes the byte held, or waits for one; -1 once the input has ended.
int take_byte();

}  // namespace platform::key_buffer
