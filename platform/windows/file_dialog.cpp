// The common file-open dialog of Windows.
#include "platform/file_dialog.h"

#include <windows.h>
#include <commdlg.h>

namespace platform {

bool get_open_file_name(open_file_name& settings)
{
    OPENFILENAMEA record{};
    record.lStructSize = sizeof record;
    record.lpstrFilter = settings.filter;
    record.nFilterIndex = settings.filter_index;
    record.lpstrFile = settings.file;
    record.nMaxFile = settings.max_file;
    record.Flags = settings.flags;
    return GetOpenFileNameA(&record) != 0;
}

}  // namespace platform
