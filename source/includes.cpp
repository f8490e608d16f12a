// Expanding includes by text. The directive's own line is replaced by the included text, so
// the lines after it keep their places in the origins table.
#include "source/includes.h"

#include "platform/path_list.h"
#include "source/preprocessor_conditions.h"
#include "source/source_files.h"
#include "source/source_text.h"

#include <cctype>
#include <cstdlib>
#include <set>

const char* const kIncludePathVariable = "ORVALIS_INCLUDE_PATH";

// All mutable state of this file.
std::vector<std::string> g_include_dirs;

std::vector<std::string> include_candidates(const std::string& name, const std::string& including,
                                            const std::vector<std::string>& include_dirs,
                                            bool angled) {
    if (is_absolute_path(name)) return {name};
    std::vector<std::string> candidates;
    if (!angled) candidates.push_back(folder_of(including) + name);
    std::vector<std::string> folders = include_dirs;
    for (const std::string& folder : folders_in_variable(kIncludePathVariable)) folders.push_back(folder);
    for (const std::string& dir : folders) {
        const bool separated = !dir.empty() && (dir.back() == '/' || dir.back() == '\\');
        candidates.push_back(dir + (separated ? "" : "/") + name);
    }
    return candidates;
}

// An "#include" directive: where its name starts and ends in the line, and how it is quoted.
struct IncludeLine {
    std::string name;
    bool angled = false;
    bool well_formed = false;
};

static IncludeLine read_include(const std::string& raw, size_t at, size_t end) {
    IncludeLine include;
    if (at >= end || (raw[at] != '"' && raw[at] != '<')) return include;
    include.angled = raw[at] == '<';
    const size_t close = raw.find(include.angled ? '>' : '"', at + 1);
    if (close == std::string::npos || close >= end || close == at + 1) return include;
    include.name = raw.substr(at + 1, close - at - 1);
    include.well_formed = true;
    return include;
}

bool has_includes(const std::string& text) {
    const std::string blanked = without_comments(text);
    for (size_t start : line_starts(blanked)) {
        std::string name;
        size_t at = 0;
        if (directive_at(blanked, start, &name, &at) && name == "include") return true;
    }
    return false;
}

// How deep includes may nest, as C compilers allow: deeper is a chain no shader needs, and
// each level costs a frame of the stack.
static const int kMaxIncludeDepth = 200;

// The files being expanded (innermost last, and as a set for the cycle test), those already
// included, and the conditional blocks and macros seen so far.
struct Expansion {
    std::vector<std::string> stack;
    std::set<std::string> open;
    std::set<std::string> included;
    ConditionState conditions;
};

// "FILE:LINE:COLUMN: error: " at the '#' of line (0-based) of text, whose line starts at start.
static std::string directive_place(const std::string& file, const std::string& text, size_t line,
                                   size_t start) {
    const size_t hash = text.find('#', start);
    return file + ":" + std::to_string(line + 1) + ":" + std::to_string(hash - start + 1) +
           ": error: ";
}

static bool append_file(const std::string& file, const std::string& text,
                        const std::vector<std::string>& include_dirs, AssembledSource* source,
                        Expansion* expansion, std::string* error) {
    const int index = static_cast<int>(source->files.size());
    source->files.push_back(file);
    expansion->stack.push_back(file_identity(file));
    expansion->open.insert(expansion->stack.back());
    expansion->included.insert(expansion->stack.back());
    const std::string blanked = without_comments(text);
    const std::vector<size_t> starts = line_starts(text);
    for (size_t i = 0; i < starts.size(); ++i) {
        // The empty "line" after a final line end is no line of the file.
        if (i > 0 && starts[i] == text.size()) break;
        size_t end = starts[i];
        while (end < text.size() && !line_end_length(text, end)) ++end;
        const size_t next = i + 1 < starts.size() ? starts[i + 1] : text.size();
        std::string name;
        size_t at = 0;
        const bool directive = directive_at(blanked, starts[i], &name, &at);
        // An included file's "#donotrun" says only that it is one: a blank line here.
        if (directive && name == "donotrun" && expansion->stack.size() > 1) {
            source->text.append(text, end, next - end);
            source->origins.push_back(LineOrigin{index, static_cast<int>(i) + 1});
            continue;
        }
        // An include in a block the preprocessor skips stays a line it skips.
        if (!directive || name != "include" || surely_skipped(expansion->conditions)) {
            if (directive) follow_directive(&expansion->conditions, name, blanked.substr(at, end - at));
            source->text.append(text, starts[i], next - starts[i]);
            source->origins.push_back(LineOrigin{index, static_cast<int>(i) + 1});
            continue;
        }
        const IncludeLine include = read_include(text, at, end);
        if (!include.well_formed) {
            *error = directive_place(file, text, i, starts[i]) + "#include wants a file name in quotes";
            return false;
        }
        if (static_cast<int>(expansion->stack.size()) > kMaxIncludeDepth) {
            *error = directive_place(file, text, i, starts[i]) + "includes nested more than " +
                     std::to_string(kMaxIncludeDepth) + " deep (at '" + include.name + "')";
            return false;
        }
        const std::vector<std::string> candidates =
            include_candidates(include.name, file, include_dirs, include.angled);
        std::string included_text, path, first_error;
        for (const std::string& candidate : candidates) {
            std::string failure;
            if (read_text_file(candidate, &included_text, &failure)) {
                path = candidate;
                break;
            }
            if (first_error.empty()) first_error = failure;
        }
        if (path.empty()) {
            *error = directive_place(file, text, i, starts[i]) + "cannot include '" + include.name +
                     "'" + (first_error.empty() ? "" : " (" + first_error + ")");
            return false;
        }
        const std::string id = file_identity(path);
        if (expansion->open.count(id)) {
            *error = directive_place(file, text, i, starts[i]) + "'" + include.name +
                     "' includes itself (through " + file + "), which would never end";
            return false;
        }
        if (expansion->included.count(id)) continue;  // once is enough
        if (source->text.size() + included_text.size() > kMaxSourceBytes) {
            *error = directive_place(file, text, i, starts[i]) + "with '" + include.name +
                     "' the source would pass " + std::to_string(kMaxSourceBytes >> 20) +
                     " MB, far beyond any real shader";
            return false;
        }
        if (!append_file(path, included_text, include_dirs, source, expansion, error))
            return false;
        // The included text ends its last line, so the including file's next line starts
        // on a line of its own.
        if (!source->text.empty() && source->text.back() != '\n' && source->text.back() != '\r') {
            source->text += '\n';
        }
    }
    expansion->open.erase(expansion->stack.back());
    expansion->stack.pop_back();
    return true;
}

bool append_with_includes(const std::string& file, const std::string& text,
                          const std::vector<std::string>& include_dirs, AssembledSource* source,
                          std::string* error, const std::vector<std::string>& predefined) {
    Expansion expansion;
    for (const std::string& name : predefined) follow_directive(&expansion.conditions, "define", name);
    for (const std::string& known : source->files) expansion.included.insert(file_identity(known));
    // The macros and blocks of what came before (a Common pass) hold in this file too.
    if (!source->text.empty()) {
        const std::string blanked = without_comments(source->text);
        for (size_t start : line_starts(blanked)) {
            std::string name;
            size_t at = 0;
            if (!directive_at(blanked, start, &name, &at)) continue;
            size_t end = at;
            while (end < blanked.size() && !line_end_length(blanked, end)) ++end;
            follow_directive(&expansion.conditions, name, blanked.substr(at, end - at));
        }
    }
    // What came before ends its line, so this file's first line is a line of its own.
    if (!source->text.empty() && source->text.back() != '\n' && source->text.back() != '\r')
        source->text += '\n';
    return append_file(file, text, include_dirs, source, &expansion, error);
}

std::string place_message(const std::string& message, const std::string& name,
                          const AssembledSource& source) {
    if (source.origins.empty() || message.compare(0, name.size() + 1, name + ":") != 0)
        return message;
    const size_t at = name.size() + 1;
    size_t end = at;
    while (end < message.size() && isdigit(static_cast<unsigned char>(message[end]))) ++end;
    if (end == at || end - at > 9) return message;
    const long line = atol(message.substr(at, end - at).c_str());
    if (line < 1 || static_cast<size_t>(line) > source.origins.size()) return message;
    const LineOrigin& origin = source.origins[static_cast<size_t>(line) - 1];
    return source.files[static_cast<size_t>(origin.file)] + ":" + std::to_string(origin.line) +
           message.substr(end);
}

std::vector<std::string> file_texts(const AssembledSource& source) {
    std::vector<std::string> texts(source.files.size());
    if (source.origins.empty()) {
        if (!texts.empty()) texts[0] = source.text;
        return texts;
    }
    // Each file's lines in their places, gathered in one pass over the assembled text.
    std::vector<std::vector<std::string>> lines(source.files.size());
    const std::vector<size_t> starts = line_starts(source.text);
    for (size_t i = 0; i < starts.size() && i < source.origins.size(); ++i) {
        const LineOrigin& origin = source.origins[i];
        if (origin.file < 0 || static_cast<size_t>(origin.file) >= lines.size() || origin.line < 1)
            continue;
        std::vector<std::string>& file = lines[static_cast<size_t>(origin.file)];
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : source.text.size();
        if (file.size() < static_cast<size_t>(origin.line)) file.resize(static_cast<size_t>(origin.line));
        file[static_cast<size_t>(origin.line) - 1] = source.text.substr(starts[i], end - starts[i]);
    }
    for (size_t f = 0; f < lines.size(); ++f)
        for (const std::string& line : lines[f]) texts[f] += line.empty() ? "\n" : line;
    return texts;
}
