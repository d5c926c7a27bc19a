// Reading the lab's command line (its paths and its numbers), a command on
// PATH, and a file.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// The path of a command as a shell would find it on PATH (the runner starts
// programs by their path); empty when there is none.
inline std::string on_path(const std::string& command)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + command;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

// A file's bytes, or what could be read of them. The copy through the stream
// keeps a failed read as the stream's state: a /proc file of a process that
// ends while it is read fails with ESRCH, which must not end the lab.
inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in) {
        bytes << in.rdbuf();
    }
    return bytes.str();
}

}  // namespace lab
