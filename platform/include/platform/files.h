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
    std::string target;     // the path that receives the file: symbolic links followed
    std::string new_path;   // the new file beside it, while it has a name
    bool replaces = false;  // a new file takes the target's place; false: the target itself is written
    bool unnamed = false;   // the new file gets its name only when it is complete
    bool in_place = false;  // the target itself is written, over its old content, and cut at the end
};

// The size of a save that is not known beforehand.
inline constexpr std::uint64_t unknown_size = ~std::uint64_t(0);

// Opens a binary stream that writes `path`.
// - Where nothing is yet, or a regular file is, the stream writes a new file
//   beside it, and the target is left as it was until finish_output. The new
//   file takes an existing file's permission bits and, where the user may set
//   them, its owner and group. A file with more than one name (hard links) is
//   replaced like any other: its other names keep the old content.
// - A symbolic link is followed, also to a file that does not exist yet (that
//   file is created); the link stays. A loop of links is refused.
// - When the directory takes no new file but the target is a file the user
//   may write, or when it would refuse to let the new file take the place of
//   another user's writable file (a directory with the sticky bit, as /tmp
//   has), the target itself is written, over its old content: first the room
//   for `size` bytes is reserved, and when the disk cannot give it the save is
//   refused with the old content intact; at the end the file is cut to what
//   was written. Such a save is not atomic: a crash or a kill halfway, or a
//   failing disk, leaves it half written, and on a file system that writes
//   every change to new blocks (btrfs, say) the reservation cannot promise
//   the room.
// - A target that exists and is not a regular file (a pipe, a terminal, the
//   null device) is opened and truncated directly.
// False when nothing could be opened, as when the target is a directory or a
// file the user may not write.
//
// The new file is named only once it is complete where the system allows it
// (Linux), so that even a killed program leaves nothing behind. Elsewhere it
// carries the name unfinished_name gives it while it is written; on POSIX an
// interrupt, a termination or a hang-up signal removes it before the program
// ends, and on every system a save of the same target removes one that an
// ended program left (on Windows, also after Ctrl-C).
bool open_output(const char* path, output_file& file, std::uint64_t size = unknown_size);

// Flushes and closes the stream; a new file is also synced to the disk and
// then renamed over the target, and a target written in place is cut behind
// what was written and synced. False on any failure, after which the new
// file is gone and the target untouched (a target written directly or in
// place holds what was written).
bool finish_output(output_file& file);

// Closes the stream and removes the new file, if any.
void abandon_output(output_file& file);

// The name of a new file that process `process`, started at `started` (as the
// system counts it; 0 where it is not known), writes beside `target`, at its
// `attempt`-th try of a free name: short, in the target's directory, and
// hidden where a leading dot hides a file. The start tells a leftover from
// the file of a later process that the system gave the same id.
std::string unfinished_name(const std::string& target, unsigned long process, int attempt, std::uint64_t started = 0);

}  // namespace platform
