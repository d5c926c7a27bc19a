// Reading a file that someone else may have put in the way: never through a
// link, never blocking on a FIFO or a device, never more than a limit. The
// lab reads hand-ins and its checks' results so.
#pragma once

#include <cstddef>
#include <string>

namespace lab {

enum class plain_read { read, cannot_open, not_plain, too_large, read_failed };

// The whole of the plain file at `path` into `bytes`, at most `most` bytes;
// on cannot_open and read_failed `error` holds the errno.
plain_read read_plain_file(const std::string& path, std::size_t most, std::string& bytes, int& error);

}  // namespace lab
