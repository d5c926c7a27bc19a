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

bool open_output(const char* path, output_file& file)
{
    file = output_file{};
    const DWORD attributes = GetFileAttributesA(path);
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return false;
    }
    if (is_device(path)) {
        file.stream = std::fopen(path, "wb");
        return file.stream != nullptr;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate =
            std::string(path) + ".new-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        HANDLE created = CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                     nullptr);
        if (created == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) {
                continue;
            }
            return false;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(created), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(created);
            DeleteFileA(candidate.c_str());
            return false;
        }
        std::FILE* stream = _fdopen(fd, "wb");
        if (stream == nullptr) {
            _close(fd);
            DeleteFileA(candidate.c_str());
            return false;
        }
        file.stream = stream;
        file.target = path;
        file.new_path = std::move(candidate);
        return true;
    }
    return false;
}

namespace file_steps {

bool sync_to_disk(std::FILE* stream)
{
    return _commit(_fileno(stream)) == 0;
}

bool replace_file(const std::string& from, const std::string& to)
{
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace file_steps

}  // namespace platform
