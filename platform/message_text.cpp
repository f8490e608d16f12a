// The text of the message box, as every platform's box lays it out: UTF-8 decoded, lines
// wrapped and cut to fit.
#include "platform/message_box.h"

#include <string>
#include <vector>

static const int kTabWidth = 4;

// True for the second and later bytes of a UTF-8 sequence.
static bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::vector<unsigned> decode_utf8(const std::string& text) {
    std::vector<unsigned> code_points;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned lead = *p;
        const int extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : 0;
        unsigned cp = extra == 3 ? lead & 0x07 : extra == 2 ? lead & 0x0F : lead & 0x1F;
        bool valid = extra > 0 && end - p > extra;
        for (int i = 1; valid && i <= extra; ++i) {
            valid = is_continuation(static_cast<char>(p[i]));
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not valid UTF-8.
        const unsigned smallest[] = {0, 0x80, 0x800, 0x10000};
        if (valid && (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)))
            valid = false;
        if (!valid) {
            code_points.push_back(lead);
            ++p;
            continue;
        }
        code_points.push_back(cp);
        p += extra + 1;
    }
    return code_points;
}

// Splits the text into display lines: tabs expanded, carriage returns dropped, lines longer
// than max_columns characters wrapped (never inside a UTF-8 sequence).
static std::vector<std::string> wrap_lines(const char* text, int max_columns) {
    std::vector<std::string> lines(1);
    int columns = 0;  // characters on the last line
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c == '\n') {
            lines.emplace_back();
            columns = 0;
            continue;
        }
        if (c == '\r') continue;
        if (is_continuation(c)) {
            lines.back().push_back(c);
            continue;
        }
        if (columns == max_columns) {
            lines.emplace_back();
            columns = 0;
        }
        if (c == '\t') {
            do {
                lines.back().push_back(' ');
                ++columns;
            } while (columns % kTabWidth != 0 && columns < max_columns);
        } else {
            lines.back().push_back(c);
            ++columns;
        }
    }
    // Trailing empty lines carry nothing to read.
    while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return lines;
}

// Cuts the lines to max_lines, the last kept line saying how many were left out.
static void cut_lines(std::vector<std::string>& lines, int max_lines) {
    if (max_lines < 2 || static_cast<int>(lines.size()) <= max_lines) return;
    const size_t left_out = lines.size() - static_cast<size_t>(max_lines - 1);
    lines.resize(static_cast<size_t>(max_lines - 1));
    lines.push_back("... (" + std::to_string(left_out) + " more lines not shown)");
}

std::vector<std::string> layout_message_text(const char* text, int max_columns, int max_lines) {
    std::vector<std::string> lines = wrap_lines(text, max_columns < 1 ? 1 : max_columns);
    cut_lines(lines, max_lines);
    return lines;
}

