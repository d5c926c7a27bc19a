// The system calls of a safe save on POSIX; common/files.cpp holds the rest.
#include "platform/files.h"

#include "../common/file_steps.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace platform {

bool seek_from_start(std::FILE* stream, std::uint64_t offset)
{
    return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

namespace file_steps {

namespace {

// As many links as the kernel itself follows before it reports a loop.
constexpr int most_links = 40;

// A link whose file does not exist yet, followed by hand (realpath gives up
// on it): the path of the file it names in the end.
target_kind follow_dangling(const char* path, std::string& target)
{
    target = path;
    for (int hops = 0; hops <= most_links; ++hops) {
        struct stat link;
        if (lstat(target.c_str(), &link) != 0) {
            return errno == ENOENT ? target_kind::missing : target_kind::refused;
        }
        if (!S_ISLNK(link.st_mode)) {
            return target_kind::refused;  // it appeared meanwhile: let the user try again
        }
        char named[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), named, sizeof named);
        if (length <= 0 || length == static_cast<ssize_t>(sizeof named)) {
            return target_kind::refused;
        }
        const std::string next(named, static_cast<std::size_t>(length));
        target = next[0] == '/' ? next : target.substr(0, directory_end(target)) + next;
    }
    return target_kind::refused;
}

// Owner and group where the user may set them (the owner only as root, the
// group among the user's own), then the permission bits, which a change of
// owner may have cut.
bool take_attributes(int fd, const std::string& target, bool target_exists)
{
    struct stat existing;
    if (!target_exists || stat(target.c_str(), &existing) != 0) {
        return !target_exists;
    }
    if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
    }
    return fchmod(fd, existing.st_mode & 07777) == 0;
}

std::FILE* stream_of(int fd, const std::string& target, bool target_exists)
{
    std::FILE* stream = nullptr;
    if (take_attributes(fd, target, target_exists)) {
        stream = fdopen(fd, "wb");
    }
    if (stream == nullptr) {
        close(fd);
    }
    return stream;
}

// The signal handlers' copy of the path, and what they replaced.
const int removing_signals[] = {SIGINT, SIGTERM, SIGHUP};
char signal_path[PATH_MAX];
volatile sig_atomic_t signal_path_set = 0;
struct sigaction replaced[3];
bool handlers_set = false;

void remove_and_reraise(int signal_number)
{
    if (signal_path_set) {
        unlink(signal_path);
    }
    for (std::size_t n = 0; n < 3; ++n) {
        if (removing_signals[n] == signal_number) {
            sigaction(signal_number, &replaced[n], nullptr);
        }
    }
    raise(signal_number);  // delivered, to what was there before, once this handler returns
}

}  // namespace

target_kind find_target(const char* path, std::string& target)
{
    struct stat existing;
    if (stat(path, &existing) != 0) {
        return errno == ENOENT ? follow_dangling(path, target) : target_kind::refused;
    }
    target = path;
    if (S_ISDIR(existing.st_mode)) {
        return target_kind::refused;
    }
    if (!S_ISREG(existing.st_mode)) {
        return target_kind::other;
    }
    // A link stays a link: the file it names is the one replaced.
    struct stat link;
    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = realpath(path, nullptr);
        if (real == nullptr) {
            return target_kind::refused;
        }
        target = real;
        std::free(real);
    }
    return target_kind::regular;
}

bool may_write(const std::string& target)
{
    return access(target.c_str(), W_OK) == 0;
}

bool may_replace(const std::string& target)
{
    const std::string directory = target.substr(0, directory_end(target));
    struct stat place, file;
    if (stat(directory.empty() ? "." : directory.c_str(), &place) != 0 || (place.st_mode & S_ISVTX) == 0 ||
        stat(target.c_str(), &file) != 0) {
        return true;
    }
    const uid_t user = geteuid();
    return user == 0 || file.st_uid == user || place.st_uid == user;
}

std::FILE* open_in_place(const std::string& target, std::uint64_t size)
{
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    struct stat before;
    if (fd < 0) {
        return nullptr;
    }
    if (fstat(fd, &before) != 0 || !S_ISREG(before.st_mode) ||
        (size != unknown_size && size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))) {
        close(fd);
        return nullptr;
    }
    // The blocks of the whole new size, so that the disk cannot run full
    // halfway. Where the file system cannot reserve, the C library writes a
    // zero byte into every block that holds none but zeros, which leaves the
    // content as it was; a failure gives the file back its old size.
    if (size != unknown_size && size > 0) {
        const int failure = posix_fallocate(fd, 0, static_cast<off_t>(size));
        if (failure != 0) {
            struct stat after;
            if (fstat(fd, &after) == 0 && after.st_size != before.st_size) {
                [[maybe_unused]] const int ignored = ftruncate(fd, before.st_size);
            }
            close(fd);
            errno = failure;
            return nullptr;
        }
    }
    std::FILE* stream = fdopen(fd, "wb");  // fdopen never cuts the file
    if (stream == nullptr) {
        close(fd);
    }
    return stream;
}

bool cut_here(std::FILE* stream)
{
    const int fd = fileno(stream);
    const off_t at = lseek(fd, 0, SEEK_CUR);
    return at >= 0 && ftruncate(fd, at) == 0;
}

creation create_new(const std::string& name, const std::string& target, bool target_exists, std::FILE*& stream)
{
    // 0666 under the umask, as fopen would create the target itself.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) {
            return creation::name_taken;
        }
        return errno == EACCES || errno == EPERM || errno == EROFS ? creation::not_permitted : creation::failed;
    }
    stream = stream_of(fd, target, target_exists);
    if (stream == nullptr) {
        unlink(name.c_str());
        return creation::failed;
    }
    return creation::done;
}

std::FILE* create_unnamed(const std::string& target, bool target_exists)
{
#ifdef O_TMPFILE
    // The name is given through /proc, which must be there to give it.
    if (access("/proc/self/fd", X_OK) != 0) {
        return nullptr;
    }
    const std::string directory = target.substr(0, directory_end(target));
    const int fd = open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    return fd < 0 ? nullptr : stream_of(fd, target, target_exists);
#else
    (void)target;
    (void)target_exists;
    return nullptr;
#endif
}

creation name_unnamed(std::FILE* stream, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fileno(stream));
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return creation::done;
    }
    return errno == EEXIST ? creation::name_taken : creation::failed;
}

bool sync_to_disk(std::FILE* stream)
{
    return fsync(fileno(stream)) == 0;
}

bool replace_file(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

std::size_t directory_end(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::vector<std::string> names_in(const std::string& directory)
{
    std::vector<std::string> names;
    if (DIR* listing = opendir(directory.empty() ? "." : directory.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            names.emplace_back(entry->d_name);
        }
        closedir(listing);
    }
    return names;
}

unsigned long process_id()
{
    return static_cast<unsigned long>(getpid());
}

bool process_running(unsigned long id)
{
    // 0 and what pid_t cannot hold would name a group of processes.
    if (id == 0 || id > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) {
        return false;
    }
    return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

std::uint64_t process_start(unsigned long id)
{
    // The 22nd field of /proc/<id>/stat, behind the name in parentheses
    // (which may hold spaces and parentheses itself): the start in clock
    // ticks since the machine started.
    std::ifstream stat_file("/proc/" + std::to_string(id) + "/stat");
    std::string line;
    if (!std::getline(stat_file, line)) {
        return 0;
    }
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string::npos) {
        return 0;
    }
    std::istringstream fields(line.substr(name_end + 1));
    std::string field;
    for (int n = 3; n < 22 && fields >> field; ++n) {}
    std::uint64_t started = 0;
    return fields >> started ? started : 0;
}

void remove_on_signal(const char* path)
{
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    signal_path_set = 0;
    if (path != nullptr && std::strlen(path) < sizeof signal_path) {
        std::strcpy(signal_path, path);
        signal_path_set = 1;
    }
    if (signal_path_set && !handlers_set) {
        struct sigaction removing {};
        removing.sa_handler = remove_and_reraise;
        sigemptyset(&removing.sa_mask);
        for (std::size_t n = 0; n < 3; ++n) {
            sigaction(removing_signals[n], nullptr, &replaced[n]);
            // A signal the parent had ignored stays ignored (nohup).
            if (replaced[n].sa_handler != SIG_IGN) {
                sigaction(removing_signals[n], &removing, nullptr);
            }
        }
        handlers_set = true;
    } else if (!signal_path_set && handlers_set) {
        for (std::size_t n = 0; n < 3; ++n) {
            sigaction(removing_signals[n], &replaced[n], nullptr);
        }
        handlers_set = false;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace file_steps

}  // namespace platform
