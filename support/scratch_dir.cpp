// Making a scratch directory of a unique name, writing files into it, and
// removing it whole.
#include "scratch_dir.h"

#include <unistd.h>

#include <cstdio>
#include <system_error>

namespace support {

scratch_dir::scratch_dir(const std::string& prefix)
{
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    if (error) {
        return;
    }
    const std::string stem = prefix + "-" + std::to_string(getpid()) + "-";
    // A name that is taken is never reused, so no one else's directory (or a
    // link planted in its place) is ever written into or removed.
    for (int n = 0; n < 10000; ++n) {
        const auto candidate = base / (stem + std::to_string(n));
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
        if (error && error != std::errc::file_exists) {
            return;
        }
    }
}

scratch_dir::~scratch_dir()
{
    if (made()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string scratch_dir::write(const std::string& name, std::string_view bytes) const
{
    if (!made()) {
        return {};
    }
    const auto file = (path_ / name).string();
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
        return {};
    }
    const bool written = bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, out) == 1;
    if (std::fclose(out) != 0 || !written) {
        return {};
    }
    return file;
}

}  // namespace support
