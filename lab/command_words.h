// Reading the lab's command line: its paths and its numbers.
#pragma once

#include <cstdlib>
#include <filesystem>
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

}  // namespace lab
