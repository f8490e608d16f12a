// Text for Windows' wide-character calls: the program's strings are UTF-8, the system's are
// UTF-16.
#pragma once

#include <string>

// UTF-8 text as UTF-16; invalid bytes become U+FFFD.
std::wstring wide_text(const char* text);

// UTF-16 text as UTF-8.
std::string utf8_text(const wchar_t* text);
