// Reading the lab's command line (its paths and its numbers), and a file.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace lab {

// scripts/lab runs from the top of the tree; the paths on its command line are
// the caller's, whose folder it names in LAB_CALLER_DIR.
inline std::string callers_path(const std::string& path)
{
    const char* caller = std::getenv("LAB_CALLER_DIR");
    if (path.empty() || std::filesystem::path(path).is_absolute() || caller == nullptr || *caller == '\0') {
        return path;
    }
    return (std::filesystem::path(caller) / path).string();
}

// A whole number from low to high, and nothing else.
inline bool whole_number(const std::string& text, int low, int high, int& value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// A file's bytes, or nothing when it cannot be read.
inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace lab
