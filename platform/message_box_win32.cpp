// Message box on Windows: the system's own modal box with one OK button and no owner. The
// text is UTF-8, so it goes through the wide-character box (MessageBoxW) after conversion;
// the ANSI box would show it in the local code page. Ctrl+C in the system box copies its text.
#include "platform/message_box.h"

#include "platform/wide_text.h"

#include <windows.h>  // Required for: MessageBoxW()

// All mutable state of this file.
static message_box_handler g_message_box_handler = nullptr;

void set_message_box_handler(message_box_handler handler) { g_message_box_handler = handler; }

void show_message_box(const char* title, const char* text) {
    if (g_message_box_handler) {
        g_message_box_handler(title, text);
        return;
    }
    MessageBoxW(nullptr, wide_text(text).c_str(), wide_text(title).c_str(),
                MB_OK | MB_TASKMODAL);
}
