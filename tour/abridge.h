// Shortening a long program output for the screen.
#pragma once

#include <string>

namespace tour {

// An output of more than head + tail + 1 lines becomes its first `head` lines,
// one line that counts the lines left out, and its last `tail` lines; a
// shorter output comes back as it is. Lines are split at '\n'; a last line
// without '\n' counts as a line and stays without it.
std::string abridge(const std::string& text, int head, int tail);

// The number of lines in `text`, counted as abridge() counts them.
int line_count(const std::string& text);

}  // namespace tour
