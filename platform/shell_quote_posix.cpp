// POSIX shell quoting: a word of only safe characters stays bare; any other goes in single
// quotes, inside which nothing is special, with each ' written as '\''.
#include "platform/shell_quote.h"

#include <cstring>

// True when the shell takes the word as it is (no expansion, splitting or globbing).
static bool is_bare(const std::string& word) {
    if (word.empty()) return false;
    for (char c : word)
        if (!isalnum(static_cast<unsigned char>(c)) && !strchr("_@%+=:,./-", c)) return false;
    return true;
}

std::string shell_command_line(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        if (is_bare(word)) {
            line += word;
            continue;
        }
        line += '\'';
        for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}
