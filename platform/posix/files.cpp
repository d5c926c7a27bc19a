#include "platform/files.h"

#include "../common/file_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {

bool seek_from_start(std::FILE* stream, std::uint64_t offset)
{
    return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

namespace {

// A symbolic link stays a link: the file it names is the one replaced.
std::string resolved_target(const char* path)
{
    struct stat link;
    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = realpath(path, nullptr)) {
            std::string target = real;
            std::free(real);
            return target;
        }
    }
    return path;
}

}  // namespace

bool open_output(const char* path, output_file& file)
{
    file = output_file{};
    const std::string target = resolved_target(path);
    struct stat existing;
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        file.stream = std::fopen(target.c_str(), "wb");
        return file.stream != nullptr;
    }
    if (exists && access(target.c_str(), W_OK) != 0) {
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = target + ".new-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        // 0666 under the umask, as fopen would create the target itself.
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        std::FILE* stream = nullptr;
        if (!exists || fchmod(fd, existing.st_mode & 07777) == 0) {
            stream = fdopen(fd, "wb");
        }
        if (stream == nullptr) {
            close(fd);
            unlink(candidate.c_str());
            return false;
        }
        file.stream = stream;
        file.target = target;
        file.new_path = std::move(candidate);
        return true;
    }
    return false;
}

namespace file_steps {

bool sync_to_disk(std::FILE* stream)
{
    return fsync(fileno(stream)) == 0;
}

bool replace_file(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace file_steps

}  // namespace platform
