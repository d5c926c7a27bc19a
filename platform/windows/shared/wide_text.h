// Texts between their bytes and UTF-16, for the wide-character calls of the
// system: the window and the dialog here, the runner's and the tour's Windows
// sides (support/runner, tour/) through platform_wide_text. The conversions
// are written once, here, the lowest floor that every one of them stands on.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

// `size` bytes of a text in `code_page`, zeros inside kept; empty when the
// bytes are not text of that code page and `flags` holds MB_ERR_INVALID_CHARS.
inline std::wstring wide_from(UINT code_page, const char* text, std::size_t size, DWORD flags = 0)
{
    if (size == 0) {
        return {};
    }
    const int length = static_cast<int>(size);
    const int wide = MultiByteToWideChar(code_page, flags, text, length, nullptr, 0);
    std::wstring converted(wide > 0 ? static_cast<std::size_t>(wide) : 0, L'\0');
    if (wide > 0) {
        MultiByteToWideChar(code_page, flags, text, length, converted.data(), wide);
    }
    return converted;
}

// The text in UTF-8.
inline std::string utf8_from(const std::wstring& text)
{
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string converted(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, converted.data(), length, nullptr, nullptr);
    }
    return converted;
}

// The programs' own texts (the window's title, the dialog's filter): in
// Shift_JIS where the build prints its texts so, else in UTF-8; they then
// read right whatever the system's own code page is.
#ifdef PLATFORM_TEXTS_CP932
constexpr UINT texts_code_page = 932;
#else
constexpr UINT texts_code_page = CP_UTF8;
#endif

inline std::wstring wide_text(const char* text, std::size_t size)
{
    return wide_from(texts_code_page, text, size);
}

inline std::wstring wide_text(const char* text)
{
    return text != nullptr ? wide_text(text, std::char_traits<char>::length(text)) : std::wstring();
}

}  // namespace platform
