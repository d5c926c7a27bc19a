/*
 * Puts fuzz inputs on disk in a directory named after the process id, so that fuzzers running side
 * by side do not overwrite each other's files. The first call of path or write makes it.
 */
#include "scratch_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace scratch_files {

namespace {

struct directory {
    std::filesystem::path where;
    directory()
    {
        std::error_code error;
        where = std::filesystem::temp_directory_path(error) / ("fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(where, error);
        if (error) {
            std::fprintf(stderr, "cannot make the scratch directory %s\n", where.c_str());
            std::abort();
        }
    }
    ~directory()
    {
        // An exception leaving a destructor would end the process, so removal errors are dropped.
        std::error_code ignored;
        std::filesystem::remove_all(where, ignored);
    }
};

const directory& scratch()
{
    static const directory dir;
    return dir;
}

}  // namespace

std::string path(const char* name)
{
    return (scratch().where / name).string();
}

std::string write(const char* name, const std::uint8_t* bytes, std::size_t size)
{
    const std::string file = path(name);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    // fwrite returns 0 for a size of 0, which would pass for a failure; an empty input skips it.
    if (out == nullptr || (size > 0 && std::fwrite(bytes, size, 1, out) != 1) || std::fclose(out) != 0) {
        std::fprintf(stderr, "cannot write the scratch file %s\n", file.c_str());
        std::abort();
    }
    return file;
}

}  // namespace scratch_files
