// Translation of GL driver logs into compiler-style lines.
#include "workbench/driver_log.h"

#include <cctype>
#include <regex>
#include <sstream>

// "error" or "warning" for a driver's word for the severity.
static std::string severity_of(const std::string& word, bool failed) {
    // Lower-casing first lets "ERROR" from the AMD form and any spelling caught by the
    // case-insensitive plain form compare equal to the lower-case words below.
    std::string lower;
    for (char c : word) lower += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (lower.find("warning") != std::string::npos) return "warning";
    if (lower.find("error") != std::string::npos) return "error";
    return failed ? "error" : "warning";
}

// Walks the line in step with the collapsed count: each turn consumes one ordinary character or
// one whole gap. For "a  b" and column 3, 'a' is 1, the two blanks together are 2, and 'b' is 3,
// found at index 3, so the result is 4.
int source_column(const std::string& line, int collapsed_column) {
    int collapsed = 1;
    size_t i = 0;
    while (i < line.size()) {
        const size_t start = i;
        // A run of blanks and comments is one column of the preprocessed line.
        bool gap = false;
        for (;;) {
            if (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
                ++i;
            } else if (line.compare(i, 2, "/*") == 0) {
                const size_t end = line.find("*/", i + 2);
                // A block comment still open at the end of the line takes the rest of it.
                i = end == std::string::npos ? line.size() : end + 2;
            } else if (line.compare(i, 2, "//") == 0) {
                i = line.size();
            } else {
                break;
            }
            gap = true;
        }
        if (collapsed == collapsed_column) return static_cast<int>(start) + 1;
        // A gap has already moved i past itself; stepping again would swallow the character after
        // it.
        if (!gap) ++i;
        ++collapsed;
    }
    // A column beyond the text gives the position just after its last character, which is 1 for an
    // empty line.
    return static_cast<int>(line.size()) + 1;
}

// Line number (1-based) of source, without its line break; "" past the end.
static std::string source_line(const std::string& source, int number) {
    size_t start = 0;
    for (int line = 1; line < number; ++line) {
        start = source.find('\n', start);
        if (start == std::string::npos) return "";
        ++start;
    }
    // Without a final line break find gives npos, and substr cuts the oversized count to what is
    // left. A '\r' stays in, and source_column counts it as a blank.
    return source.substr(start, source.find('\n', start) - start);
}

std::vector<std::string> translate_driver_log(const std::string& log, const std::string& file,
                                              bool failed, const std::string* source) {
    static const std::regex mesa(R"(^\d+:(\d+)\((\d+)\): ((?:preprocessor )?(?:error|warning)): ?(.*)$)");
    static const std::regex nvidia(R"(^\d+\((\d+)\) ?: (error|warning) ([A-Z]\d+): ?(.*)$)");
    static const std::regex amd(R"(^(ERROR|WARNING): \d+:(\d+): ?(.*)$)");
    // Has to be tried after the AMD form: ignoring case, it would also accept "ERROR: 0:12: text"
    // and leave the line number buried in the message.
    static const std::regex plain(R"(^(error|warning): ?(.*)$)", std::regex::icase);
    std::vector<std::string> lines;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // The '.' of these patterns does not match '\r', so a CRLF log would otherwise miss every
        // known form.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        std::smatch m;
        if (std::regex_match(line, m, mesa)) {
            std::string column = m[2].str();
            // Messages of the preprocessor keep the column they came with; only the compiler's own
            // columns count collapsed gaps.
            if (source && m[3].str().compare(0, 12, "preprocessor") != 0) {
                const std::string text = source_line(*source, std::stoi(m[1].str()));
                column = std::to_string(source_column(text, std::stoi(column)));
            }
            lines.push_back(file + ":" + m[1].str() + ":" + column + ": " +
                            severity_of(m[3], failed) + ": " + m[4].str());
        } else if (std::regex_match(line, m, nvidia)) {
            lines.push_back(file + ":" + m[1].str() + ": " + severity_of(m[2], failed) + ": " +
                            m[4].str() + " [" + m[3].str() + "]");
        } else if (std::regex_match(line, m, amd)) {
            lines.push_back(file + ":" + m[2].str() + ": " + severity_of(m[1], failed) + ": " +
                            m[3].str());
        } else if (std::regex_match(line, m, plain)) {
            lines.push_back(file + ": " + severity_of(m[1], failed) + ": " + m[2].str());
        } else {
            // Blank lines were skipped above, so a first visible character is certain to exist
            // here.
            const size_t text = line.find_first_not_of(" \t");
            lines.push_back(file + ": " + (failed ? "error" : "warning") + ": " + line.substr(text));
        }
    }
    return lines;
}
