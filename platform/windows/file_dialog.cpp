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

// Whether the system's code page has every letter of the path.
bool spelled_in_code_page(const std::wstring& path)
{
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, nullptr, 0, nullptr, &lossy);
    return size > 0 && !lossy;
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
    // fopen reads the path in the system's code page: one with letters it
    // lacks (a user folder such as C:\Users\田中 Café on either code page)
    // goes by its short (8.3) name, as the tour hands its sample files. Only
    // where the drive keeps no short names does it count as no choice, as a
    // path too long for the buffer does. A copy elsewhere would put a user's
    // file where others may read it.
    std::wstring chosen = file.data();
    if (!spelled_in_code_page(chosen)) {
        // A short name may be longer than the long one ("Café" is "CAFE~1").
        const DWORD needed = GetShortPathNameW(chosen.c_str(), nullptr, 0);
        std::wstring shorter(needed, L'\0');
        const DWORD length =
            needed == 0 ? 0 : GetShortPathNameW(chosen.c_str(), shorter.data(), static_cast<DWORD>(shorter.size()));
        if (length == 0 || length >= shorter.size()) {
            return false;
        }
        shorter.resize(length);
        chosen = shorter;
    }
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, chosen.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy || static_cast<std::uint32_t>(size) > settings.max_file) {
        return false;
    }
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, chosen.c_str(), -1, settings.file, size, nullptr, nullptr);
    return true;
}

}  // namespace platform
