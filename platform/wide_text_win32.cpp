// UTF-8 to UTF-16 and back with the system's own conversions.
#include "platform/wide_text.h"

#include <windows.h>  // Required for: MultiByteToWideChar()

std::wstring wide_text(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring result(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, &result[0], length);
    result.resize(result.size() - 1);  // the terminator is the string's own
    return result;
}

std::string utf8_text(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? static_cast<size_t>(length) : 1, '\0');
    if (length > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], length, nullptr, nullptr);
    result.resize(result.size() - 1);  // the terminator is the string's own
    return result;
}
