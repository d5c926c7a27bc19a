// scripts/lab runs from the top of the tree; the paths on its command line are
// the caller's, whose folder it names in LAB_CALLER_DIR.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace lab {

inline std::string callers_path(const std::string& path)
{
    const char* caller = std::getenv("LAB_CALLER_DIR");
    if (path.empty() || std::filesystem::path(path).is_absolute() || caller == nullptr || *caller == '\0') {
        return path;
    }
    return (std::filesystem::path(caller) / path).string();
}

}  // namespace lab
