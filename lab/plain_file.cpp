// Reads a plain file whole, refusing links, FIFOs, devices and files past a limit.
#include "plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lab {

plain_read read_plain_file(const std::string& path, std::size_t most, std::string& bytes, int& error)
{
    bytes.clear();
    // O_NOFOLLOW refuses a link as the path's last part, and O_NONBLOCK keeps the open from
    // waiting for a FIFO's writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat seen {};
    if (fd < 0 || fstat(fd, &seen) != 0) {
        error = errno;
        if (fd >= 0) {
            close(fd);
        }
        return plain_read::cannot_open;
    }
    // Type and size are asked of the open descriptor, so the file examined is the one read even if
    // the path changes meanwhile.
    if (!S_ISREG(seen.st_mode) || static_cast<std::size_t>(seen.st_size) > most) {
        close(fd);
        return S_ISREG(seen.st_mode) ? plain_read::too_large : plain_read::not_plain;
    }
    char chunk[65536];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // The limit is tested again for each chunk, since the file may grow after fstat.
        if (got < 0 || bytes.size() + static_cast<std::size_t>(got) > most) {
            error = errno;
            close(fd);
            bytes.clear();
            return got < 0 ? plain_read::read_failed : plain_read::too_large;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return plain_read::read;
}

}  // namespace lab
