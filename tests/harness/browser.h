// The browser that renders the tests' pages and pictures, where one is installed.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace harness {

// Where headless Chromium is on PATH, or empty: Debian names it chromium,
// other systems chromium-browser.
inline std::string find_chromium()
{
    for (const char* name : {"chromium", "chromium-browser"}) {
        std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
        for (std::string dir; std::getline(path, dir, ':');) {
            const std::filesystem::path candidate = std::filesystem::path(dir) / name;
            if (access(candidate.c_str(), X_OK) == 0) {
                return candidate.string();
            }
        }
    }
    return "";
}

}  // namespace harness
