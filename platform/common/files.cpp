// A save that never destroys what was at its path: the data go to a new file
// beside the target, which takes the target's place only once it is complete
// and on the disk. The loops over the new file's names live here; each side
// keeps only the system calls (file_steps.h).
#include "platform/files.h"

#include "file_steps.h"

#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

using namespace file_steps;

constexpr const char* unfinished_prefix = ".unfinished-";
constexpr int name_attempts = 100;

// Eight hex digits that stand for the target's own name, so that the new
// file's name stays short (a long target name plus a suffix would pass the
// file system's 255-byte limit) and still tells whose it is.
std::string name_tag(const std::string& target)
{
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (std::size_t at = directory_end(target); at < target.size(); ++at) {
        hash = (hash ^ static_cast<unsigned char>(target[at])) * 16777619u;
    }
    static const char digits[] = "0123456789abcdef";
    std::string tag(8, '0');
    for (int n = 7; n >= 0; --n, hash >>= 4) {
        tag[n] = digits[hash & 0xF];
    }
    return tag;
}

// Reads a number of digits at `at`, moving `at` behind them.
bool read_number(const char*& at, std::uint64_t& value)
{
    char* end = nullptr;
    value = std::strtoull(at, &end, 10);
    if (end == at || *at < '0' || *at > '9') {
        return false;
    }
    at = end;
    return true;
}

// The process that made an unfinished file of this target, and when it
// started (0 in a name that does not say), from its name; false for any
// other name.
bool unfinished_owner(const std::string& name, const std::string& tag, unsigned long& owner, std::uint64_t& started)
{
    const std::string head = unfinished_prefix + tag + "-";
    if (name.compare(0, head.size(), head) != 0) {
        return false;
    }
    const char* at = name.c_str() + head.size();
    std::uint64_t numbers[3] = {};
    int count = 0;
    while (count < 3 && read_number(at, numbers[count])) {
        ++count;
        if (*at != '-') {
            break;
        }
        ++at;
    }
    if (*at != '\0' || count < 2 || numbers[0] > ~0ul) {
        return false;
    }
    owner = static_cast<unsigned long>(numbers[0]);
    started = count == 3 ? numbers[1] : 0;
    return true;
}

std::uint64_t own_start()
{
    static const std::uint64_t started = process_start(process_id());
    return started;
}

// Whether the process that named a file is still there to write it. The
// system may give a later process the id of one that ended (Wine does so
// soon), so where the name says when its process started, an id alone is
// not enough: the process of that id must have started then too.
bool still_written(unsigned long owner, std::uint64_t started)
{
    if (owner == process_id()) {
        return started == 0 || own_start() == 0 || started == own_start();
    }
    if (!process_running(owner)) {
        return false;
    }
    const std::uint64_t now = started == 0 ? 0 : process_start(owner);
    return now == 0 || now == started;
}

// What a save that was killed left of this target: files whose process has
// ended. A running save's file is never touched.
void remove_leftovers(const std::string& target)
{
    const std::string directory = target.substr(0, directory_end(target));
    const std::string tag = name_tag(target);
    for (const std::string& name : names_in(directory)) {
        unsigned long owner = 0;
        std::uint64_t started = 0;
        if (unfinished_owner(name, tag, owner, started) && !still_written(owner, started)) {
            std::remove((directory + name).c_str());
        }
    }
}

// Tries `step` on the new file's names, one after another, until a name is
// free: done, not permitted or failed.
template <typename Step>
creation on_a_free_name(const std::string& target, std::string& name, Step step)
{
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        name = unfinished_name(target, process_id(), attempt, own_start());
        const creation result = step(name);
        if (result != creation::name_taken) {
            return result;
        }
    }
    return creation::failed;
}

bool open_directly(const std::string& target, output_file& file)
{
    file.stream = std::fopen(target.c_str(), "wb");
    file.target = target;
    return file.stream != nullptr;
}

// The target itself, written over once the room for the save is reserved.
bool write_in_place(const std::string& target, std::uint64_t size, output_file& file)
{
    file = output_file{};
    file.target = target;
    file.in_place = true;
    file.stream = open_in_place(target, size);
    return file.stream != nullptr;
}

}  // namespace

std::string unfinished_name(const std::string& target, unsigned long process, int attempt, std::uint64_t started)
{
    std::string name = target.substr(0, directory_end(target)) + unfinished_prefix + name_tag(target) + "-" +
                       std::to_string(process) + "-";
    if (started != 0) {
        name += std::to_string(started) + "-";
    }
    return name + std::to_string(attempt);
}

bool open_output(const char* path, output_file& file, std::uint64_t size)
{
    file = output_file{};
    std::string target;
    const target_kind kind = find_target(path, target);
    if (kind == target_kind::refused) {
        return false;
    }
    if (kind == target_kind::other) {
        return open_directly(target, file);
    }
    const bool exists = kind == target_kind::regular;
    if (exists && !may_write(target)) {
        return false;
    }
    remove_leftovers(target);
    if (exists && !may_replace(target)) {
        return write_in_place(target, size, file);
    }
    file.target = target;
    file.replaces = true;
    if ((file.stream = create_unnamed(target, exists)) != nullptr) {
        file.unnamed = true;
        return true;
    }
    std::FILE* stream = nullptr;
    std::string name;
    const creation created = on_a_free_name(
        target, name, [&](const std::string& candidate) { return create_new(candidate, target, exists, stream); });
    if (created == creation::done) {
        file.stream = stream;
        file.new_path = name;
        remove_on_signal(file.new_path.c_str());
        return true;
    }
    // A directory that takes no new file, around a file the user may write:
    // the file itself is written, which a crash halfway can leave half done.
    return created == creation::not_permitted && exists && write_in_place(target, size, file);
}

bool finish_output(output_file& file)
{
    bool written = std::fflush(file.stream) == 0;
    // What was written over lies in front of the stream's position; the old
    // content behind it goes.
    if (file.in_place && written) {
        written = cut_here(file.stream);
    }
    if ((file.replaces || file.in_place) && written) {
        written = sync_to_disk(file.stream);
    }
    if (file.unnamed && written) {
        written = on_a_free_name(file.target, file.new_path, [&](const std::string& candidate) {
                      return name_unnamed(file.stream, candidate);
                  }) == creation::done;
        if (written) {
            remove_on_signal(file.new_path.c_str());
        } else {
            file.new_path.clear();
        }
    }
    written = std::fclose(file.stream) == 0 && written;
    file.stream = nullptr;
    if (!file.replaces) {
        return written;
    }
    const bool replaced = written && replace_file(file.new_path, file.target);
    if (!replaced && !file.new_path.empty()) {
        std::remove(file.new_path.c_str());
    }
    remove_on_signal(nullptr);
    return replaced;
}

void abandon_output(output_file& file)
{
    if (file.stream != nullptr) {
        std::fclose(file.stream);
        file.stream = nullptr;
    }
    if (!file.new_path.empty()) {
        std::remove(file.new_path.c_str());
    }
    remove_on_signal(nullptr);
}

}  // namespace platform
