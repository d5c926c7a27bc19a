// The programs' texts in UTF-16, for the wide-character calls of the window
// system: they then read right whatever the system's own code page is.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

#ifdef PLATFORM_TEXTS_CP932
constexpr UINT texts_code_page = 932;
#else
constexpr UINT texts_code_page = CP_UTF8;
#endif

// `size` bytes of a text in the programs' code page; zeros inside are kept.
inline std::wstring wide_text(const char* text, std::size_t size)
{
    if (size == 0) {
        return {};
    }
    const int length = static_cast<int>(size);
    const int wide = MultiByteToWideChar(texts_code_page, 0, text, length, nullptr, 0);
    std::wstring converted(wide > 0 ? static_cast<std::size_t>(wide) : 0, L'\0');
    if (wide > 0) {
        MultiByteToWideChar(texts_code_page, 0, text, length, converted.data(), wide);
    }
    return converted;
}

inline std::wstring wide_text(const char* text)
{
    return text != nullptr ? wide_text(text, std::char_traits<char>::length(text)) : std::wstring();
}

}  // namespace platform
