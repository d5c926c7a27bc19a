// Output for the screen: a long one cut to its first and last lines with a
// count of those left out between them, and text wrapped to a width.
#include "abridge.h"

#include <vector>

namespace judging {

namespace {

// The offsets at which each line starts.
std::vector<std::size_t> line_starts(const std::string& text)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size();) {
        starts.push_back(at);
        const std::size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return starts;
}

}  // namespace

int line_count(const std::string& text)
{
    return static_cast<int>(line_starts(text).size());
}

std::string abridge(const std::string& text, int whole, int head, int tail)
{
    const auto starts = line_starts(text);
    const int count = static_cast<int>(starts.size());
    // Leaving out a single line would save nothing: the count line takes its place.
    if (count <= whole || count <= head + tail + 1) {
        return text;
    }
    const int left_out = count - head - tail;
    std::string shown = text.substr(0, starts[head]);
    shown += "    [... " + std::to_string(left_out) + " more lines ...]\n";
    // A tail of 0 would index one past the table, so tail must be at least 1.
    shown += text.substr(starts[count - tail]);
    return shown;
}

}  // namespace judging

namespace judging {

namespace {

// Characters, not bytes: a UTF-8 continuation byte adds nothing.
int width_of(const std::string& text)
{
    int width = 0;
    for (unsigned char byte : text) {
        width += (byte & 0xC0) != 0x80 ? 1 : 0;
    }
    return width;
}

}  // namespace

std::string wrap(const std::string& text, int width, const std::string& indent)
{
    std::string wrapped, line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) {
            continue;
        }
        const std::string joined = line.empty() ? word : line + " " + word;
        // The first line carries no indent, so only later lines have its width counted.
        const int start_width = wrapped.empty() ? 0 : width_of(indent);
        if (!line.empty() && start_width + width_of(joined) > width) {
            wrapped += (wrapped.empty() ? "" : indent) + line + "\n";
            line = word;
        } else {
            line = joined;
        }
    }
    // Text with no words still gives one line, a bare '\n'.
    if (!line.empty() || wrapped.empty()) {
        wrapped += (wrapped.empty() ? "" : indent) + line + "\n";
    }
    return wrapped;
}

}  // namespace judging
