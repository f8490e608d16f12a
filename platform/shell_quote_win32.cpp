// Windows quoting. A program's arguments are split by the C runtime's rules: a word in
// double quotes, a backslash run doubled before a quote, a quote inside as \". Inside double
// quotes cmd.exe takes & | < > ^ as they are and PowerShell takes everything but $ and `, so
// one line serves both shells unless a word holds % (cmd.exe expands %NAME%), $ or `
// (PowerShell expands them) or a double quote. Then the line is written for PowerShell, the
// default shell, in single quotes (nothing is special inside them but ', written ''). File
// names cannot hold a double quote, so that case is only for completeness.
#include "platform/shell_quote.h"

#include <cstring>

// True when the word needs no quotes in either shell.
static bool is_bare(const std::string& word) {
    if (word.empty()) return false;
    for (char c : word)
        if (!isalnum(static_cast<unsigned char>(c)) && !strchr("_+=:,./\\-", c)) return false;
    return true;
}

// True when the word holds a character that one of the shells expands inside double quotes.
static bool needs_powershell(const std::string& word) {
    return word.find_first_of("%$`\"") != std::string::npos;
}

// The word in double quotes as the C runtime reads it back.
static std::string double_quoted(const std::string& word) {
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

// The word in PowerShell's single quotes; the C runtime sees double quotes of its own there,
// which PowerShell adds when it passes an argument with blanks or quotes on.
static std::string single_quoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

std::string shell_command_line(const std::vector<std::string>& words) {
    bool powershell = false;
    for (const std::string& word : words) powershell = powershell || needs_powershell(word);
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        if (is_bare(word)) line += word;
        else line += powershell ? single_quoted(word) : double_quoted(word);
    }
    return line;
}
