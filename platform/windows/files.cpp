// The system calls of a safe save on Windows; common/files.cpp holds the rest.
#include "platform/files.h"

#include "../common/file_steps.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace platform {

bool seek_from_start(std::FILE* stream, std::uint64_t offset)
{
    return _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}

namespace file_steps {

namespace {

// Whether `path` names something other than a file on a disk (NUL, CON, a pipe).
bool is_device(const char* path)
{
    HANDLE existing = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (existing == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD type = GetFileType(existing);
    CloseHandle(existing);
    return type != FILE_TYPE_DISK;
}

}  // namespace

target_kind find_target(const char* path, std::string& target)
{
    target = path;
    const DWORD attributes = GetFileAttributesA(path);
    const DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_SUCCESS;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return target_kind::refused;
    }
    if (is_device(path)) {
        return target_kind::other;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return target_kind::regular;
    }
    // Only a path that names nothing yet is created; one that cannot be
    // looked at (a link that cannot be resolved, say) is left alone.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? target_kind::missing : target_kind::refused;
}

bool may_write(const std::string& target)
{
    return (GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY) == 0;
}

// Windows has no directory that keeps a file from being replaced by another
// that the user may make; a file's own rights decide.
bool may_replace(const std::string&)
{
    return true;
}

std::FILE* open_in_place(const std::string& target, std::uint64_t size)
{
    HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    LARGE_INTEGER before;
    bool reserved = GetFileSizeEx(file, &before) != 0;
    // The room for the new size: the volume must have what the file grows
    // by, and the file is made that long at once (the system gives it the
    // blocks); a failure gives it back its old length. The content in front
    // of the old end stays as it was.
    if (reserved && size != unknown_size && size > static_cast<std::uint64_t>(before.QuadPart)) {
        const std::string directory = target.substr(0, directory_end(target));
        ULARGE_INTEGER free_to_user;
        if (GetDiskFreeSpaceExA(directory.empty() ? nullptr : directory.c_str(), &free_to_user, nullptr, nullptr) &&
            free_to_user.QuadPart < size - static_cast<std::uint64_t>(before.QuadPart)) {
            reserved = false;
        }
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size);
        if (reserved && (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file))) {
            reserved = false;
            if (SetFilePointerEx(file, before, nullptr, FILE_BEGIN)) {
                SetEndOfFile(file);
            }
        }
        LARGE_INTEGER start{};
        reserved = SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != 0 && reserved;
    }
    if (!reserved) {
        CloseHandle(file);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "wb");  // _fdopen never cuts the file
    if (stream == nullptr) {
        _close(fd);
    }
    return stream;
}

// A flushed stream's position is its handle's.
bool cut_here(std::FILE* stream)
{
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return file != INVALID_HANDLE_VALUE && SetEndOfFile(file) != 0;
}

creation create_new(const std::string& name, const std::string&, bool, std::FILE*& stream)
{
    HANDLE created = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            return creation::name_taken;
        }
        return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? creation::not_permitted
                                                                            : creation::failed;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(created), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(created);
        DeleteFileA(name.c_str());
        return creation::failed;
    }
    stream = _fdopen(fd, "wb");
    if (stream == nullptr) {
        _close(fd);
        DeleteFileA(name.c_str());
        return creation::failed;
    }
    return creation::done;
}

// Windows has no file without a name: the new file is named from the start.
std::FILE* create_unnamed(const std::string&, bool)
{
    return nullptr;
}

creation name_unnamed(std::FILE*, const std::string&)
{
    return creation::failed;
}

bool sync_to_disk(std::FILE* stream)
{
    return _commit(_fileno(stream)) == 0;
}

bool replace_file(const std::string& from, const std::string& to)
{
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// "C:name" has its directory part in front of the colon.
std::size_t directory_end(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\:");
    return separator == std::string::npos ? 0 : separator + 1;
}

std::vector<std::string> names_in(const std::string& directory)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((directory + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found) != 0);
    FindClose(search);
    return names;
}

unsigned long process_id()
{
    return GetCurrentProcessId();
}

bool process_running(unsigned long id)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) {
        return GetLastError() == ERROR_ACCESS_DENIED;  // one that is there, but not ours to look at
    }
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

std::uint64_t process_start(unsigned long id)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) {
        return 0;
    }
    FILETIME created, ended, kernel, user;
    const bool known = GetProcessTimes(process, &created, &ended, &kernel, &user) != 0;
    CloseHandle(process);
    return known ? (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime : 0;
}

// The console's Ctrl-C ends the program in another thread while the stream
// is open, when the file cannot be removed yet: the next save removes it.
// (Wine hands a SIGINT to the program as this Ctrl-C; the process then ends
// with status 0 there, where Windows gives STATUS_CONTROL_C_EXIT: Wine's
// doing, as a program that never returns 0 shows.)
void remove_on_signal(const char*) {}

}  // namespace file_steps

}  // namespace platform
