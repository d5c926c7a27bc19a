#include "platform/files.h"

#include "file_steps.h"

namespace platform {

bool finish_output(output_file& file)
{
    bool written = std::fflush(file.stream) == 0;
    if (!file.new_path.empty() && written) {
        written = file_steps::sync_to_disk(file.stream);
    }
    written = std::fclose(file.stream) == 0 && written;
    file.stream = nullptr;
    if (file.new_path.empty()) {
        return written;
    }
    if (written && file_steps::replace_file(file.new_path, file.target)) {
        return true;
    }
    std::remove(file.new_path.c_str());
    return false;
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
}

}  // namespace platform
