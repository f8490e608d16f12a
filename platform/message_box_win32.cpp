// Message box on Windows: the system's own modal box with one OK button and no owner. The
// text is UTF-8, so it goes through the wide-character box (MessageBoxW) after conversion;
// the ANSI box would show it in the local code page. Ctrl+C in the system box copies its text.
#include "platform/message_box.h"

#include <windows.h>  // Required for: MessageBoxW(), MultiByteToWideChar()

#include <string>

// All mutable state of this file.
static message_box_handler g_message_box_handler = nullptr;

void set_message_box_handler(message_box_handler handler) { g_message_box_handler = handler; }

// UTF-8 text as UTF-16 for the wide-character calls; invalid bytes become U+FFFD.
static std::wstring wide(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring result(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, &result[0], length);
    result.resize(result.size() - 1);  // the terminator is the string's own
    return result;
}

void show_message_box(const char* title, const char* text) {
    if (g_message_box_handler) {
        g_message_box_handler(title, text);
        return;
    }
    MessageBoxW(nullptr, wide(text).c_str(), wide(title).c_str(), MB_OK | MB_TASKMODAL);
}
