#include "source_texts.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "gloss.h"
#include "text.h"

namespace texts {

namespace {

namespace fs = std::filesystem;

const fs::path top = COLLECTION_SOURCE_DIR;

// The directories whose sources hold program texts, and whose README gives
// their meaning. The platform layer's one text, the thread-creation error,
// is printed by the programs of begin/ that start threads by hand.
const struct {
    const char* directory;
    const char* subsystem;
} text_homes[] = {
    {"begin", "begin"},   {"sync", "sync"},           {"sound", "sound"},
    {"image", "image"},   {"reference", "reference"}, {"unparallel", "unparallel"},
    {"modern", "modern"}, {"platform", "begin"},
};

// Whether a text is Japanese: the tour's own test, so that both find the same texts.
using tour::has_japanese;

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The contents of the string literals of a C++ source, escapes undone; a
// line break or a zero inside a literal splits it, since each piece is a
// line of its own on the console (or an item of a list). Comments and
// character literals are passed over.
std::vector<std::string> literal_lines(const std::string& source)
{
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at < source.size()) {
        if (source.compare(at, 2, "//") == 0) {
            at = source.find('\n', at);
            continue;
        }
        if (source.compare(at, 2, "/*") == 0) {
            at = source.find("*/", at);
            at = at == std::string::npos ? at : at + 2;
            continue;
        }
        if (source[at] == '\'') {
            at = source.find('\'', at + (source[at + 1] == '\\' ? 3 : 2)) + 1;
            continue;
        }
        if (source[at] != '"') {
            ++at;
            continue;
        }
        std::string piece;
        for (++at; at < source.size() && source[at] != '"'; ++at) {
            if (source[at] != '\\') {
                piece += source[at];
                continue;
            }
            const char escaped = source[++at];
            if (escaped == 'n' || escaped == '0') {
                pieces.push_back(piece);
                piece.clear();
            } else {
                piece += escaped == 't' ? '\t' : escaped;
            }
        }
        pieces.push_back(piece);
        ++at;
    }
    return pieces;
}

}  // namespace

std::string read_source(const std::string& relative_path)
{
    return harness::read_file(top / relative_path);
}

std::vector<source_text> japanese_source_texts()
{
    std::vector<source_text> found;
    for (const auto& home : text_homes) {
        std::vector<fs::path> files;
        for (const auto& item : fs::recursive_directory_iterator(top / home.directory)) {
            const auto extension = item.path().extension();
            if (item.is_regular_file() && (extension == ".cpp" || extension == ".h")) {
                files.push_back(item.path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const auto& path : files) {
            const std::string relative = path.lexically_relative(top).generic_string();
            for (const auto& piece : literal_lines(read_source(relative))) {
                if (has_japanese(piece)) {
                    found.push_back({relative, home.subsystem, trimmed(piece)});
                }
            }
        }
    }
    return found;
}

std::vector<std::string> readme_glossed_lines(const std::string& subsystem)
{
    std::vector<std::string> spans;
    std::istringstream lines(read_source(subsystem + "/README.md"));
    bool in_gloss = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("#")) {
            in_gloss = line.find("in English") != std::string::npos;
        } else if (in_gloss && line.starts_with("|")) {
            for (auto open = line.find('`'); open != std::string::npos; open = line.find('`', open)) {
                const auto close = line.find('`', open + 1);
                if (close == std::string::npos) {
                    break;
                }
                spans.push_back(line.substr(open + 1, close - open - 1));
                open = close + 1;
            }
        }
    }
    return spans;
}

}  // namespace texts
