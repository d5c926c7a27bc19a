// The loaders read paths, not bytes: each fuzz input goes through a file of
// its own process's scratch directory (in TMPDIR, a memory file system in the
// fuzz runs), which is removed when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scratch_dir.h"

namespace scratch_files {

inline const support::scratch_dir& scratch()
{
    static const support::scratch_dir dir("fuzz");
    return dir;
}

// The path of `name` in this process's scratch directory.
inline std::string path(const char* name)
{
    return (scratch() / name).string();
}

// Writes the bytes to `name` in the scratch directory, replacing what was there;
// returns its path. A failure ends the process: it is the machine's, not the input's.
inline std::string write(const char* name, const std::uint8_t* bytes, std::size_t size)
{
    const std::string file = scratch().write(name, {reinterpret_cast<const char*>(bytes), size});
    if (file.empty()) {
        std::fprintf(stderr, "cannot write the scratch file %s\n", path(name).c_str());
        std::abort();
    }
    return file;
}

}  // namespace scratch_files
