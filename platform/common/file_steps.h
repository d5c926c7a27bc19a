// The steps of a safe save whose form differs between the platforms;
// common/files.cpp puts them together, so that each side keeps only its
// system calls.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform::file_steps {

enum class target_kind {
    missing,  // nothing there yet: the save creates the file
    regular,  // a file on a disk: the save replaces it
    other,    // a pipe, a terminal, a device: written directly
    refused,  // a directory, a loop of links, or a path that cannot be looked at
};

// What `path` names, and in `target` the path the save writes: symbolic
// links followed, also to a file that does not exist yet.
target_kind find_target(const char* path, std::string& target);

// Whether the user may write the existing file itself.
bool may_write(const std::string& target);

// Whether the directory lets a new file take the place of the existing
// target: one with the sticky bit lets only the owner of the file or of the
// directory (or a privileged user) rename over it.
bool may_replace(const std::string& target);

// Opens the existing target for writing over it from its start, without
// cutting it, after reserving the room for `size` bytes (unknown_size:
// none); null, with the file as it was, when it cannot be opened or the room
// cannot be had.
std::FILE* open_in_place(const std::string& target, std::uint64_t size);

// Cuts the file of a flushed stream at the stream's position.
bool cut_here(std::FILE* stream);

enum class creation { done, name_taken, not_permitted, failed };

// Creates `name`, which must not exist yet, for writing, with what the side
// keeps of an existing target (permission bits, and owner and group where
// permitted).
creation create_new(const std::string& name, const std::string& target, bool target_exists, std::FILE*& stream);

// A new file without a name in the target's directory, so that a program
// killed while it writes leaves nothing behind; null where the system has no
// such files or the directory cannot take one.
std::FILE* create_unnamed(const std::string& target, bool target_exists);

// Gives a file of create_unnamed its name, which must not exist yet.
creation name_unnamed(std::FILE* stream, const std::string& name);

// Writes what the system holds of the stream's file to the disk.
bool sync_to_disk(std::FILE* stream);

// Puts the file `from` in the place of `to`, replacing what is there.
bool replace_file(const std::string& from, const std::string& to);

// Where the directory part of a path ends: the position just behind its last
// separator, 0 when there is none.
std::size_t directory_end(const std::string& path);

// The names in a directory ("" for the current one), as far as they can be read.
std::vector<std::string> names_in(const std::string& directory);

unsigned long process_id();
bool process_running(unsigned long id);
// When the process started, as the system counts it; 0 where it cannot be known.
std::uint64_t process_start(unsigned long id);

// While set, an interrupt, a termination or a hang-up removes `path` before
// the program ends as the signal would end it; null puts the signals back.
void remove_on_signal(const char* path);

}  // namespace platform::file_steps
