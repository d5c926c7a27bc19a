// Shortening a long program output for the screen.
#pragma once

#include <string>

namespace judging {

// An output of more than `whole` lines becomes its first `head` lines, one
// line that counts the lines left out, and its last `tail` lines; a shorter
// one comes back as it is, and so does one that leaving lines out would not
// shorten (whole below head + tail + 1). Lines are split at '\n'; a last line
// without '\n' counts as a line and stays without it.
std::string abridge(const std::string& text, int whole, int head, int tail);

// The number of lines in `text`, counted as abridge() counts them.
int line_count(const std::string& text);

}  // namespace judging

namespace judging {

// Breaks `text` at spaces into lines of at most `width` characters (a word
// longer than that gets a line of its own); every line but the first starts
// with `indent`. Each line ends with '\n'.
std::string wrap(const std::string& text, int width, const std::string& indent);

}  // namespace judging
