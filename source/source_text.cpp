// Line ends, comments and positions of shader sources, scanned directly (no regular
// expressions: a shader may hold a comment or a name tens of kilobytes long).
#include "source/source_text.h"

#include <cctype>
#include <cstring>
#include <set>

// Scans GLSL text by byte offset and turns what it finds into lines, columns and names.
// line_end_length holds the single rule for where a line ends; line_starts, offset_position and
// without_comments all step with it, so their line numbers agree. Comments have to be blanked
// before declarations or find_version run, because these look at plain characters and would match
// words inside a comment too. Blanking keeps the length of the text, so an offset found afterwards
// can be given to offset_position or file_position with the original source.
size_t line_end_length(const std::string& text, size_t at) {
    if (at >= text.size()) return 0;
    const char c = text[at];
    if (c != '\n' && c != '\r') return 0;
    const char pair = c == '\n' ? '\r' : '\n';
    // Only two different characters make a pair: "\r\n" is one line end of length 2, while "\n\n"
    // is two of length 1 with an empty line between them.
    return at + 1 < text.size() && text[at + 1] == pair ? 2 : 1;
}

std::vector<size_t> line_starts(const std::string& text) {
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < text.size();) {
        const size_t end = line_end_length(text, i);
        if (end) {
            i += end;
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
            const size_t stop = end == std::string::npos ? text.size() : end + 2;
            for (; i < stop; ++i)
                if (!line_end_length(text, i)) text[i] = ' ';
            --i;
        }
    }
    return text;
}

bool is_identifier_start(char c) {
    // The cast matters where char is signed: the bytes of UTF-8 text would be negative, and
    // isalpha is undefined for such values.
    return isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool is_identifier_char(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '_';
}

static bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// The end of the identifier that starts at at (at itself when none does).
static size_t identifier_end(const std::string& text, size_t at) {
    if (at >= text.size() || !is_identifier_start(text[at])) return at;
    while (at < text.size() && is_identifier_char(text[at])) ++at;
    return at;
}

// Every "KEYWORD [qualifiers] TYPE name [= ...], name ...;" of the text (comments blanked),
// scanned directly.
std::vector<Declaration> declarations(const std::string& text, const char* keyword) {
    static const std::set<std::string> qualifiers = {
        "highp", "mediump", "lowp", "flat", "smooth", "noperspective", "centroid", "invariant"};
    const size_t keyword_length = strlen(keyword);
    std::vector<Declaration> found;
    for (size_t at = text.find(keyword); at != std::string::npos;
         at = text.find(keyword, at + 1)) {
        if ((at > 0 && is_identifier_char(text[at - 1])) ||
            identifier_end(text, at) != at + keyword_length)
            continue;  // part of a longer name
        // A brace met before the semicolon means a block such as "uniform Name { ... }", not a
        // plain list of names, so it is passed over.
        const size_t body_end = text.find_first_of(";{}", at);
        if (body_end == std::string::npos || text[body_end] != ';') continue;
        // Qualifiers, then the type.
        size_t i = at + keyword_length;
        std::string type;
        // In "uniform highp vec3 a;" the first round reads "highp" and clears it again, and the
        // second keeps "vec3" and leaves i just behind it.
        for (;;) {
            while (i < body_end && is_space(text[i])) ++i;
            const size_t end = identifier_end(text, i);
            if (end == i) break;
            type = text.substr(i, end - i);
            i = end;
            if (!qualifiers.count(type)) break;
            type.clear();
        }
        if (type.empty() || i >= body_end || !is_space(text[i])) continue;
        // The names: the first identifier of each comma-separated part (commas inside
        // brackets or parentheses of an initialiser belong to it).
        Declaration declaration;
        declaration.type = type;
        // In "a = vec2(1, 2), b[3]" the name a clears want_name, the comma inside the parentheses
        // is ignored at depth 1, and the comma at depth 0 sets it again for b.
        bool want_name = true;
        int depth = 0;
        for (; i < body_end; ++i) {
            const char c = text[i];
            if (c == '(' || c == '[') ++depth;
            else if ((c == ')' || c == ']') && depth > 0) --depth;
            else if (c == ',' && depth == 0) want_name = true;
            else if (want_name && is_identifier_start(c)) {
                const size_t end = identifier_end(text, i);
                declaration.names.push_back({text.substr(i, end - i), i});
                want_name = false;
                // Stops on the last character of the name, since the loop adds one; a comma right
                // behind the name must still be seen.
                i = end - 1;
            } else if (!is_space(c)) {
                want_name = false;
            }
        }
        found.push_back(declaration);
    }
    return found;
}

// Reads a directive line ("# name rest") that starts at offset; false when it is none.
bool directive_at(const std::string& text, size_t at, std::string* name, size_t* rest) {
    auto blank = [&](size_t i) { return i < text.size() && (text[i] == ' ' || text[i] == '\t'); };
    while (blank(at)) ++at;
    // On false, *name and *rest are left as they were. On true the name may be empty (a lone "#"),
    // and *rest may be the end of the text.
    if (at >= text.size() || text[at] != '#') return false;
    ++at;
    while (blank(at)) ++at;
    const size_t start = at;
    while (at < text.size() && is_identifier_char(text[at])) ++at;
    *name = text.substr(start, at - start);
    while (blank(at)) ++at;
    *rest = at;
    return true;
}

VersionLine find_version(const std::string& text) {
    VersionLine version;
    const std::vector<size_t> starts = line_starts(text);
    for (size_t i = 0; i < starts.size(); ++i) {
        std::string name;
        size_t at = 0;
        if (!directive_at(text, starts[i], &name, &at) || name != "version") continue;
        size_t end = at;
        while (end < text.size() && isdigit(static_cast<unsigned char>(text[end]))) ++end;
        // A "#version" without a number is passed over and the search goes on; the first one with
        // a number wins.
        if (end == at) continue;
        version.number = atoi(text.substr(at, end - at).c_str());
        while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
        const size_t profile = end;
        while (end < text.size() && is_identifier_char(text[end])) ++end;
        version.profile = text.substr(profile, end - profile);
        version.line = static_cast<int>(i) + 1;
        version.next_line_start = i + 1 < starts.size() ? starts[i + 1] : text.size();
        return version;
    }
    return version;
}

// A source without a version line has number 0 and no profile, so it gives false.
bool line_directive_names_next_line(const VersionLine& version) {
    // Mesa: in GLSL ES (1.00 and 3.x) and from GLSL 3.30 "#line N" names the line after it;
    // before 3.30 the line of the directive itself.
    return version.number == 100 || version.profile == "es" || version.number >= 330;
}

std::string file_position(const std::string& file, const std::string& text, size_t offset) {
    int line = 1, column = 1;
    offset_position(text, offset, &line, &column);
    return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    // The last position is certain to exist here, because first has already found a character to
    // keep.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The first name is tested before the last, so a single name stands alone without " and "; an
// empty list gives "".
std::string names_list(const std::vector<std::string>& names) {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return list;
}
