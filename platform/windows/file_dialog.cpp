// The common file-open dialog of Windows, in its wide-character form, so that
// the filter's text reads right on a system of any code page. The chosen path
// is handed back in the system's code page, the one in which the C runtime's
// fopen reads a path.
#include "platform/file_dialog.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

#include <cstring>
#include <string>
#include <vector>

#include "wide_text.h"

namespace platform {

namespace {

// The filter list's length in bytes: pairs of zero-ended texts, up to the closing zero.
std::size_t filter_size(const char* filter)
{
    std::size_t size = 0;
    while (filter[size] != '\0') {
        size += std::strlen(filter + size) + 1;
    }
    return size + 1;
}

}  // namespace

bool get_open_file_name(open_file_name& settings)
{
    if (settings.file == nullptr || settings.max_file == 0) {
        return false;
    }
    const std::wstring filter =
        settings.filter != nullptr ? wide_text(settings.filter, filter_size(settings.filter)) : std::wstring();
    std::vector<wchar_t> file(settings.max_file, L'\0');
    const std::wstring proposed = wide_text(settings.file);
    if (proposed.size() >= file.size()) {
        return false;
    }
    proposed.copy(file.data(), proposed.size());

    OPENFILENAMEW record{};
    record.lStructSize = sizeof record;
    record.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    record.nFilterIndex = settings.filter_index;
    record.lpstrFile = file.data();
    record.nMaxFile = settings.max_file;
    record.Flags = settings.flags;
    if (GetOpenFileNameW(&record) == 0) {
        return false;
    }
    // A path that the system's code page cannot spell could not be opened:
    // it counts as no choice, as one too long for the buffer does.
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, file.data(), -1, nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy || static_cast<std::uint32_t>(size) > settings.max_file) {
        return false;
    }
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, file.data(), -1, settings.file, size, nullptr, nullptr);
    return true;
}

}  // namespace platform
