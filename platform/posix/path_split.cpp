// Path splitting on POSIX, where '/' is the only directory separator.
#include "platform/path_split.h"

#include <cstring>

namespace platform {

void split_path(const char* path, char* name, char* extension)
{
    const char* slash = std::strrchr(path, '/');
    const char* base = slash != nullptr ? slash + 1 : path;
    const char* dot = std::strrchr(base, '.');
    const char* end = dot != nullptr ? dot : base + std::strlen(base);
    const auto base_length = static_cast<std::size_t>(end - base);
    std::memcpy(name, base, base_length);
    name[base_length] = '\0';
    std::strcpy(extension, end);
}

}  // namespace platform
