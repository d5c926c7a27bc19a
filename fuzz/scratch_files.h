// The loaders read paths, not bytes: each fuzz input goes through a file of
// its own process's scratch directory (in TMPDIR, a memory file system in the
// fuzz runs), which is removed when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace scratch_files {

// The path of `name` in this process's scratch directory.
std::string path(const char* name);

// Writes the bytes to `name` in the scratch directory, replacing what was there;
// returns its path. A failure ends the process: it is the machine's, not the input's.
std::string write(const char* name, const std::uint8_t* bytes, std::size_t size);

}  // namespace scratch_files
