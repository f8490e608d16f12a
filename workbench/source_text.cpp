// Line ends, comments and positions of shader sources, scanned directly (no regular
// expressions: a shader may hold a comment or a name tens of kilobytes long).
#include "workbench/source_text.h"

#include <cctype>

size_t line_end_length(const std::string& text, size_t at) {
    if (at >= text.size()) return 0;
    const char c = text[at];
    if (c != '\n' && c != '\r') return 0;
    // Only the opposite character completes a pair, so "\r\n" is one line end while "\n\n" is two.
    const char pair = c == '\n' ? '\r' : '\n';
    return at + 1 < text.size() && text[at + 1] == pair ? 2 : 1;
}

std::vector<size_t> line_starts(const std::string& text) {
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < text.size();) {
        const size_t end = line_end_length(text, i);
        if (end) {
            i += end;
            // A final line end adds a start equal to text.size(), the empty last line: "a\r\n"
            // gives 0 and 3.
            starts.push_back(i);
        } else {
            ++i;
        }
    }
    return starts;
}

void offset_position(const std::string& text, size_t offset, int* line, int* column) {
    *line = 1;
    *column = 1;
    for (size_t i = 0; i < offset && i < text.size();) {
        const size_t end = line_end_length(text, i);
        if (end) {
            ++*line;
            *column = 1;
            // An offset between the two characters of a pair therefore yields column 1 of the next
            // line.
            i += end;
        } else {
            ++*column;
            ++i;
        }
    }
}

std::string without_comments(const std::string& source) {
    std::string text = source;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '/' && text[i + 1] == '/') {
            while (i < text.size() && !line_end_length(text, i)) text[i++] = ' ';
        } else if (text[i] == '/' && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            // An unterminated comment is blanked to the end of the text.
            const size_t stop = end == std::string::npos ? text.size() : end + 2;
            for (; i < stop; ++i)
                if (!line_end_length(text, i)) text[i] = ' ';
            --i;
        }
    }
    return text;
}

bool is_identifier_start(char c) {
    // The cast matters because isalpha is undefined for negative values, which bytes above 127
    // become where char is signed.
    return isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool is_identifier_char(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '_';
}
