// The two steps of a safe save whose form differs between the platforms;
// common/files.cpp puts them together.
#pragma once

#include <cstdio>
#include <string>

namespace platform::file_steps {

// Writes what the system holds of the stream's file to the disk.
bool sync_to_disk(std::FILE* stream);

// Puts the file `from` in the place of `to`, replacing what is there.
bool replace_file(const std::string& from, const std::string& to);

}  // namespace platform::file_steps
