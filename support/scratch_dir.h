// A scratch directory of its own in the system's temporary directory (TMPDIR,
// else /tmp), made when the object is made and removed with everything in it
// when the object goes, so that nothing is left behind. The tests, the tour
// and the fuzzers put the files they make there.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace support {

class scratch_dir {
public:
    // Named `prefix`-<process id>-<n>, the first n not taken.
    explicit scratch_dir(const std::string& prefix = "scratch");
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    // Whether it could be made; when not, path() is empty.
    bool made() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes the bytes to `name` in it, replacing what was there, and returns
    // the file's path; an empty string when it could not be written.
    std::string write(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

}  // namespace support
