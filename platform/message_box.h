// Modal message box: a window with a title, a text and one OK button that holds the caller
// until the user dismisses it. The text is UTF-8; Ctrl+C in the box copies it whole to the
// clipboard, as the system box on Windows does. With no display to show it on, the title and
// the text go to stderr and the call returns at once.
#pragma once

#include <string>
#include <vector>

// Shows the box and returns once it has been dismissed.
void show_message_box(const char* title, const char* text);

// Test seam: while a handler is set, show_message_box hands it the title and the text
// instead of opening a window. Pass nullptr to restore the real dialog.
using message_box_handler = void (*)(const char* title, const char* text);
void set_message_box_handler(message_box_handler handler);

// The lines the box shows for text: tabs expanded, carriage returns dropped, lines longer
// than max_columns characters (UTF-8 sequences count as one) wrapped, and at most max_lines
// lines, the last of which then says how many were left out.
std::vector<std::string> layout_message_text(const char* text, int max_columns, int max_lines);

// The code points of UTF-8 text. A byte that does not start a valid sequence stands for
// itself (as Latin-1), so text in another encoding still shows legibly.
std::vector<unsigned> decode_utf8(const std::string& text);
