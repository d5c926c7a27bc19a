// The glossary's table, written by the build from the facts files, and the
// lookup of a printed line in it (its %d and %s stand for any number or word).
#include "glossary.h"

#include <cctype>

namespace gloss {

const std::vector<gloss_entry>& glossary()
{
    // Written by the build from the "gloss:" lines of the programs' facts
    // files and of the shared code's .gloss files (cmake/program_facts.cmake).
    static const std::vector<gloss_entry> table = {
#include "glossary.inc"
    };
    return table;
}

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool digit(char c)
{
    // The cast is needed because isdigit is undefined for negative values other than EOF, and
    // bytes of Japanese text are negative where char is signed.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The length of the conversion at the start of `format` ("%d", "%3d", "%lu",
// "%s"), and whether it is a number; 0 when it holds none.
std::size_t conversion_at(std::string_view format, bool& number)
{
    if (format.size() < 2 || format[0] != '%') {
        return 0;
    }
    // Digits after the percent sign are a width, which is skipped and not checked against the
    // line: for "%3d", at moves from 1 to 2 and the result is 3.
    std::size_t at = 1;
    while (at < format.size() && digit(format[at])) {
        ++at;
    }
    if (format.substr(at).starts_with("lu")) {
        number = true;
        return at + 2;
    }
    if (at < format.size() && (format[at] == 'd' || format[at] == 's')) {
        number = format[at] == 'd';
        return at + 1;
    }
    return 0;
}

// Whether `line` is what `format` prints; `values` gets what each conversion printed.
bool fits(std::string_view format, std::string_view line, std::vector<std::string_view>& values)
{
    if (format.empty()) {
        return line.empty();
    }
    bool number = false;
    const std::size_t length = conversion_at(format, number);
    if (length == 0) {
        // A literal byte must match exactly, and the recursion then moves both views on by one
        // byte. Characters of several bytes need no special care, and a percent sign that starts
        // no known conversion is matched as itself.
        return !line.empty() && line.front() == format.front() && fits(format.substr(1), line.substr(1), values);
    }
    const std::string_view rest = format.substr(length);
    if (number) {
        // A width pads with spaces in front; a minus sign may come before the digits.
        std::size_t end = 0;
        while (end < line.size() && line[end] == ' ') {
            ++end;
        }
        if (end < line.size() && line[end] == '-') {
            ++end;
        }
        const std::size_t digits = end;
        while (end < line.size() && digit(line[end])) {
            ++end;
        }
        // Spaces or a minus sign alone are no number, so at least one digit is required.
        if (end == digits) {
            return false;
        }
        // The padding stays in the value, so a "%2d" that printed " 5" appears as " 5" in the
        // English line too.
        values.push_back(line.substr(0, end));
        if (fits(rest, line.substr(end), values)) {
            return true;
        }
        // Takes back this guess, so that after a failed match values holds just what it held on
        // entry.
        values.pop_back();
        return false;
    }
    // A text: the shortest that lets the rest fit.
    for (std::size_t end = 0; end <= line.size(); ++end) {
        // For "[%s] を [%s] へ変換しました." and a line naming a.wav and b.wav, the first text grows from
        // empty until "] を [" fits behind it at "a.wav"; the second then ends at "b.wav". An empty
        // text is allowed.
        values.push_back(line.substr(0, end));
        if (fits(rest, line.substr(end), values)) {
            return true;
        }
        values.pop_back();
    }
    return false;
}

// The entry that fits the line, with what its conversions printed.
const gloss_entry* find_entry(std::string_view line, std::vector<std::string_view>& values)
{
    for (const auto& entry : glossary()) {
        values.clear();
        // Blanks and line ends around the line are dropped first, so a message printed with
        // newlines before or after it still matches.
        if (fits(trimmed(entry.japanese), trimmed(line), values)) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

// Tests for any byte outside ASCII, so other non-ASCII text counts as well.
bool has_japanese(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

const gloss_entry* gloss_of(std::string_view line)
{
    std::vector<std::string_view> values;
    return find_entry(line, values);
}

std::string english_of(std::string_view line)
{
    std::vector<std::string_view> values;
    const gloss_entry* entry = find_entry(line, values);
    if (entry == nullptr) {
        // An empty string tells the caller that no entry fits.
        return "";
    }
    std::string english;
    std::size_t next = 0;
    for (std::string_view rest = entry->english; !rest.empty();) {
        bool number = false;
        const std::size_t length = conversion_at(rest, number);
        // The captured text replaces the whole conversion and is not formatted again, so a width
        // in the English format has no effect. Once the values are used up, a further conversion
        // is copied as plain characters.
        if (length > 0 && next < values.size()) {
            english += values[next++];
            rest.remove_prefix(length);
        } else {
            english += rest.front();
            rest.remove_prefix(1);
        }
    }
    return english;
}

}  // namespace gloss
