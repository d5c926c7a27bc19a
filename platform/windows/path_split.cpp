// Path splitting with the C runtime's own call.
#include "platform/path_split.h"

#include <stdlib.h>

namespace platform {

void split_path(const char* path, char* name, char* extension)
{
    // No drive and no directory asked for; the buffers are as long as the path.
    _splitpath(path, nullptr, nullptr, name, extension);
}

}  // namespace platform
