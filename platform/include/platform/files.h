// File operations whose form differs between the platforms: positions beyond
// 2 GiB, and writing a file so that a failure never destroys what was at its
// path before.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Moves the position of `stream` to `offset` bytes from its start; a position
// beyond the end is allowed (the next read then reads nothing).
bool seek_from_start(std::FILE* stream, std::uint64_t offset);

// A file being written for a target path.
struct output_file {
    std::FILE* stream = nullptr;
    std::string target;    // the path that receives the file
    std::string new_path;  // the new file beside it; empty when the target is written directly
};

// Opens a binary stream that writes `path`. Where nothing is yet, or a regular
// file is, the stream writes a new file beside it (with an existing file's
// permission bits), and the target is left as it was until finish_output. A
// target that exists and is not a regular file (a pipe, a terminal, the null
// device) is opened and truncated directly. False when nothing could be
// opened, as when the target is a directory or a file the user may not write.
bool open_output(const char* path, output_file& file);

// Flushes and closes the stream; a new file is also synced to the disk and
// then renamed over the target. False on any failure, after which the new
// file is gone and the target untouched (a directly written target holds
// what was written).
bool finish_output(output_file& file);

// Closes the stream and removes the new file, if any.
void abandon_output(output_file& file);

}  // namespace platform
