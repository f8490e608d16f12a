// Translation of GL driver logs into compiler-style lines. Logs are parsed by hand: they
// quote the user's source, and a pattern matcher that recurses per character would overflow
// the stack on a long name.
#include "source/driver_log.h"

#include "source/source_text.h"

#include <cctype>
#include <climits>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

// ---- reading a log line -------------------------------------------------------------------

// Skips the literal at *at; false (and *at unchanged) when it is not there.
static bool take(const std::string& text, size_t* at, const char* literal) {
    const size_t length = strlen(literal);
    if (text.compare(*at, length, literal) != 0) return false;
    *at += length;
    return true;
}

// Reads a decimal number at *at; false when there are no digits or it overflows an int.
static bool take_number(const std::string& text, size_t* at, int* value) {
    size_t i = *at;
    long long number = 0;
    while (i < text.size() && isdigit(static_cast<unsigned char>(text[i]))) {
        number = number * 10 + (text[i] - '0');
        if (number > INT_MAX) return false;
        ++i;
    }
    if (i == *at) return false;
    *at = i;
    *value = static_cast<int>(number);
    return true;
}

// Skips one optional space.
static void skip_space(const std::string& text, size_t* at) {
    if (*at < text.size() && text[*at] == ' ') ++*at;
}

// "error" or "warning" for a driver's word for the severity.
static std::string severity_of(const std::string& word, bool failed) {
    std::string lower;
    for (char c : word) lower += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (lower.find("warning") != std::string::npos) return "warning";
    if (lower.find("error") != std::string::npos) return "error";
    return failed ? "error" : "warning";
}

// A message of a log line: where it is (line 0: nowhere; column 0: the line alone), how
// severe, what it says.
struct Message {
    int line = 0, column = 0;
    bool mesa = false;          // a Mesa position, to be mapped onto the source
    bool preprocessor = false;  // Mesa's preprocessor counts raw columns
    std::string severity, text, code;
};

// Mesa: "0:12(5): error: text", "0:1(2): preprocessor error: text".
static bool parse_mesa(const std::string& line, bool failed, Message* m) {
    size_t at = 0;
    int source = 0;
    if (!take_number(line, &at, &source) || !take(line, &at, ":") ||
        !take_number(line, &at, &m->line) || !take(line, &at, "(") ||
        !take_number(line, &at, &m->column) || !take(line, &at, "): "))
        return false;
    m->preprocessor = take(line, &at, "preprocessor ");
    if (take(line, &at, "error:")) m->severity = "error";
    else if (take(line, &at, "warning:")) m->severity = "warning";
    else return false;
    m->severity = severity_of(m->severity, failed);
    skip_space(line, &at);
    m->text = line.substr(at);
    m->mesa = true;
    return true;
}

// NVIDIA: "0(12) : error C0000: text".
static bool parse_nvidia(const std::string& line, bool failed, Message* m) {
    size_t at = 0;
    int source = 0;
    if (!take_number(line, &at, &source) || !take(line, &at, "(") ||
        !take_number(line, &at, &m->line) || !take(line, &at, ")"))
        return false;
    skip_space(line, &at);
    if (!take(line, &at, ": ")) return false;
    std::string word;
    if (take(line, &at, "error ")) word = "error";
    else if (take(line, &at, "warning ")) word = "warning";
    else return false;
    const size_t code = at;
    if (at >= line.size() || !isupper(static_cast<unsigned char>(line[at]))) return false;
    ++at;
    int number = 0;
    if (!take_number(line, &at, &number) || !take(line, &at, ":")) return false;
    m->code = line.substr(code, at - 1 - code);
    skip_space(line, &at);
    m->severity = severity_of(word, failed);
    m->text = line.substr(at);
    return true;
}

// AMD: "ERROR: 0:12: text".
static bool parse_amd(const std::string& line, bool failed, Message* m) {
    size_t at = 0;
    std::string word;
    if (take(line, &at, "ERROR: ")) word = "error";
    else if (take(line, &at, "WARNING: ")) word = "warning";
    else return false;
    int source = 0;
    if (!take_number(line, &at, &source) || !take(line, &at, ":") ||
        !take_number(line, &at, &m->line) || !take(line, &at, ":"))
        return false;
    skip_space(line, &at);
    m->severity = severity_of(word, failed);
    m->text = line.substr(at);
    return true;
}

// "error: text" or "warning: text" in any case, or any other text.
static void parse_plain(const std::string& line, bool failed, Message* m) {
    const size_t colon = line.find(':');
    std::string word = colon == std::string::npos ? "" : line.substr(0, colon);
    for (char& c : word) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (word == "error" || word == "warning") {
        size_t at = colon + 1;
        skip_space(line, &at);
        m->severity = word;
        m->text = line.substr(at);
    } else {
        m->severity = failed ? "error" : "warning";
        m->text = line.substr(line.find_first_not_of(" \t"));
    }
}

// ---- Mesa's positions -----------------------------------------------------------------------

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// What the preprocessor makes of the source's lines: where each line starts, the number Mesa
// gives it, which physical line each reported number names (-1: several), and the names of
// macros. Made once per log, so a log of many messages costs one scan of the source.
struct SourceLines {
    std::vector<size_t> starts;
    std::vector<int> reported;
    std::map<int, long> physical_of;
    std::set<std::string> macros;
    SourceMapping mapping;
};

static SourceLines source_lines(const std::string& source, const SourceMapping* mapping) {
    SourceLines lines;
    const std::string text = without_comments(source);
    lines.starts = line_starts(text);
    lines.reported.resize(lines.starts.size());
    if (mapping) lines.mapping = *mapping;
    else lines.mapping.line_names_next = line_directive_names_next_line(find_version(text));
    const bool line_names_next = lines.mapping.line_names_next;
    int next = 1;
    for (size_t i = 0; i < lines.starts.size(); ++i) {
        lines.reported[i] = next++;
        const auto known = lines.physical_of.emplace(lines.reported[i], static_cast<long>(i));
        if (!known.second) known.first->second = -1;  // two lines share the number
        // A line that starts inside a block comment holds no directive; the blanked text
        // shows that as a line of blanks, so the check below finds nothing there.
        std::string name;
        size_t at = 0;
        if (!directive_at(text, lines.starts[i], &name, &at)) continue;
        if (name == "line") {
            int number = 0;
            if (take_number(text, &at, &number)) next = line_names_next ? number : number + 1;
        } else if (name == "define") {
            const size_t start = at;
            while (at < text.size() && is_identifier_char(text[at])) ++at;
            lines.macros.insert(text.substr(start, at - start));
        }
    }
    return lines;
}

// The 1-based line and column of a byte offset, from the line starts.
static void position_of(const SourceLines& lines, size_t offset, int* line, int* column) {
    const size_t index =
        static_cast<size_t>(std::upper_bound(lines.starts.begin(), lines.starts.end(), offset) -
                            lines.starts.begin()) - 1;
    *line = static_cast<int>(index) + 1;
    *column = static_cast<int>(offset - lines.starts[index]) + 1;
}

// A name that the preprocessor replaces: one the source defines, or a predefined one.
static bool is_macro(const SourceLines& lines, const std::string& name) {
    return lines.macros.count(name) || name.compare(0, 2, "__") == 0 ||
           name.compare(0, 3, "GL_") == 0;
}

// The offset just past a run of blanks, comments and joined lines that starts at at, or at
// itself when none starts there.
static size_t skip_gap(const std::string& text, size_t at) {
    for (;;) {
        if (at < text.size() && is_blank(text[at])) {
            ++at;
        } else if (text.compare(at, 2, "/*") == 0) {
            const size_t end = text.find("*/", at + 2);
            at = end == std::string::npos ? text.size() : end + 2;
        } else if (text.compare(at, 2, "//") == 0) {
            while (at < text.size() && !line_end_length(text, at)) ++at;
        } else if (at < text.size() && text[at] == '\\' && line_end_length(text, at + 1)) {
            at += 1 + line_end_length(text, at + 1);
        } else {
            return at;
        }
    }
}

// mesa_source_position on lines already scanned.
static bool map_position(const std::string& source, const SourceLines& lines, int reported_line,
                         int reported_column, int* line, int* column) {
    *line = reported_line;
    *column = 0;
    if (lines.mapping.generated_line > 0 && reported_line == lines.mapping.generated_line) {
        // Text the workbench added after the author's: the author's line it stands for.
        *line = lines.mapping.entry_line;
        return false;
    }
    const auto found = lines.physical_of.find(reported_line);
    if (found == lines.physical_of.end() || found->second < 0) return false;
    const size_t physical = static_cast<size_t>(found->second);
    *line = static_cast<int>(physical) + 1;
    // Columns count from 1: a log that says 0 (or less) gives the line alone.
    if (reported_column < 1) return false;

    // Walk the preprocessed line, column by column, keeping the source offset of each.
    int collapsed = 1;
    size_t at = lines.starts[physical];
    for (;;) {
        // A joined line end is removed before anything else: it takes no column.
        while (source.compare(at, 1, "\\") == 0 && line_end_length(source, at + 1))
            at += 1 + line_end_length(source, at + 1);
        if (at >= source.size() || line_end_length(source, at)) return false;
        size_t next = skip_gap(source, at);
        if (next == at && is_identifier_start(source[at])) {
            size_t end = at;
            while (end < source.size() && is_identifier_char(source[end])) ++end;
            // A macro's expansion has a length of its own: from here on, nothing can be placed.
            const std::string word = source.substr(at, end - at);
            // Compiled at full precision, "mediump" and "lowp" are "highp" to the driver.
            if (lines.mapping.full_precision && (word == "mediump" || word == "lowp")) {
                if (reported_column < collapsed + 5) {
                    position_of(lines, at, line, column);
                    return true;
                }
                collapsed += 5;
                at = end;
                continue;
            }
            if (is_macro(lines, word)) return false;
            if (reported_column < collapsed + static_cast<int>(end - at)) {
                position_of(lines, at + static_cast<size_t>(reported_column - collapsed), line,
                            column);
                return true;
            }
            collapsed += static_cast<int>(end - at);
            at = end;
            continue;
        }
        if (next == at) ++next;  // one character of a token
        if (collapsed == reported_column) {
            position_of(lines, at, line, column);
            return true;
        }
        ++collapsed;
        at = next;
    }
}

bool mesa_source_position(const std::string& source, int reported_line, int reported_column,
                          int* line, int* column, const SourceMapping* mapping) {
    return map_position(source, source_lines(source, mapping), reported_line, reported_column,
                        line, column);
}

// ---- what a message says ----------------------------------------------------------------------

// The number of "GLSL 1.20 required" in text as a #version takes it (120); 0 for none.
static int required_version(const std::string& text) {
    const size_t at = text.find("(GLSL ");
    if (at == std::string::npos) return 0;
    const size_t dot = at + 7;
    if (dot + 3 >= text.size() || !isdigit(static_cast<unsigned char>(text[dot - 1])) ||
        text[dot] != '.' || !isdigit(static_cast<unsigned char>(text[dot + 1])) ||
        !isdigit(static_cast<unsigned char>(text[dot + 2])) ||
        text.compare(dot + 3, 10, " required)") != 0)
        return 0;
    return (text[dot - 1] - '0') * 100 + (text[dot + 1] - '0') * 10 + (text[dot + 2] - '0');
}

// A driver's text made to say what to do where the workbench knows it: a feature of a later
// GLSL (a uniform's initializer needs 1.20; a file without "#version" is GLSL 1.10), and an
// ISF image that IMG_SIZE names but the header does not declare (under the name the host's
// macro made of it).
static std::string advised(std::string text, const std::string* source) {
    const int version = required_version(text);
    if (version > 0) {
        const bool has_version = source && find_version(without_comments(*source)).number > 0;
        text += has_version ? "; raise the file's #version to " + std::to_string(version)
                            : "; put '#version " + std::to_string(version) +
                                  "' on the file's first line";
    }
    static const char kSizePrefix[] = "orvalis_size_";
    const size_t size = text.find(kSizePrefix);
    if (size != std::string::npos) {
        text.erase(size, sizeof kSizePrefix - 1);
        if (text.size() > 11 && text.compare(text.size() - 11, 11, " undeclared") == 0)
            text += " (IMG_SIZE takes an image input or a TARGET of the ISF header)";
    }
    return text;
}

// ---- the log ----------------------------------------------------------------------------------

std::vector<std::string> translate_driver_log(const std::string& log, const std::string& file,
                                              bool failed, const std::string* source,
                                              const SourceMapping* mapping) {
    std::vector<std::string> lines;
    std::set<std::string> seen;
    SourceLines scanned;
    bool scanned_yet = false;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Mesa's link log joins its messages with a stray '.' at the start of the next line.
        while (!line.empty() && line[0] == '.') line.erase(0, 1);
        if (line.find_first_not_of(" \t") == std::string::npos) continue;

        Message m;
        if (!parse_mesa(line, failed, &m) && !parse_nvidia(line, failed, &m) &&
            !parse_amd(line, failed, &m)) {
            m = Message{};
            parse_plain(line, failed, &m);
        }
        if (m.mesa && source && !m.preprocessor) {
            if (!scanned_yet) scanned = source_lines(*source, mapping);
            scanned_yet = true;
            int mapped_line = 0, mapped_column = 0;
            map_position(*source, scanned, m.line, m.column, &mapped_line, &mapped_column);
            m.line = mapped_line;
            m.column = mapped_column;
        }
        m.text = advised(m.text, source);
        std::string out = file;
        if (m.line > 0) out += ":" + std::to_string(m.line);
        if (m.line > 0 && m.column > 0) out += ":" + std::to_string(m.column);
        out += ": " + m.severity + ": " + m.text;
        if (!m.code.empty()) out += " [" + m.code + "]";
        if (seen.insert(out).second) lines.push_back(out);
    }
    return lines;
}
