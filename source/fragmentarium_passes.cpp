// Fragmentarium's renderer lines, read into a set of passes. Its "#vertex" ... "#endvertex"
// sections, from every file of the include tree in order, are the vertex shader of the program
// (the other lines blanked, so messages keep their line numbers); the rest is the fragment
// shader. Its "#buffer" and "#buffershader" lines (an accumulation buffer and the program
// that shows it) are read but not drawn yet: they stay in the text, where the driver stops.
#include "source/pass_forms.h"

#include "source/source_files.h"
#include "source/source_text.h"

#include <cctype>

namespace {

// The directives of Fragmentarium's renderer.
bool is_renderer_directive(const std::string& name) {
    return name == "vertex" || name == "endvertex" || name == "buffer" || name == "buffershader";
}

// The text with the characters of [from, to) but line ends made spaces.
void blank_range(std::string* text, size_t from, size_t to) {
    for (size_t i = from; i < to && i < text->size(); ++i)
        if ((*text)[i] != '\n' && (*text)[i] != '\r') (*text)[i] = ' ';
}

// What a Fragmentarium program's text says of its renderer.
struct RendererLines {
    std::string fragment;  // the text without its vertex sections and renderer lines
    std::string vertex;    // its vertex sections alone ("" when it has none)
    std::string buffer_format;  // "#buffer"'s word ("" for none)
    std::string buffer_shader;  // "#buffershader"'s file ("" for none)
    size_t buffer_shader_at = 0;  // that line's start in the text
    bool any = false;  // it has a renderer line
};

RendererLines renderer_lines(const std::string& text) {
    RendererLines lines;
    lines.fragment = text;
    std::string vertex(text);
    blank_range(&vertex, 0, vertex.size());
    bool has_vertex = false;
    const std::string code = without_comments(text);
    bool in_vertex = false;
    for (size_t start : line_starts(code)) {
        size_t end = start;
        while (end < code.size() && !line_end_length(code, end)) ++end;
        std::string name;
        size_t at = 0;
        const bool directive = directive_at(code, start, &name, &at);
        if (directive && is_renderer_directive(name)) {
            lines.any = true;
            const std::string rest = trimmed(code.substr(at, end - at));
            if (name == "vertex") in_vertex = true;
            else if (name == "endvertex") in_vertex = false;
            else if (name == "buffer") lines.buffer_format = rest;
            else {
                lines.buffer_shader = rest;
                if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
                    lines.buffer_shader = rest.substr(1, rest.size() - 2);
                lines.buffer_shader_at = start;
            }
            // The buffers are not drawn yet: the driver stops at those lines, as before.
            if (name == "vertex" || name == "endvertex") blank_range(&lines.fragment, start, end);
            continue;
        }
        if (in_vertex) {
            has_vertex = true;
            vertex.replace(start, end - start, text.substr(start, end - start));
            blank_range(&lines.fragment, start, end);
        } else if (directive && name == "replace") {
            // "#replace" counts in the vertex sections after it too.
            vertex.replace(start, end - start, text.substr(start, end - start));
        }
    }
    if (has_vertex) lines.vertex = vertex;
    return lines;
}

// A pass of the text: its fragment part, and its vertex sections as its own vertex shader.
void fragmentarium_pass(const std::string& file, const AssembledSource& source,
                        const RendererLines& lines, PassSource* pass) {
    pass->file = file;
    pass->source = source;
    pass->source.text = lines.fragment;
    pass->vertex_file = file;
    pass->vertex = lines.vertex;
}

// The assembled text of file (with its includes in place).
bool assembled(const std::string& file, const std::string& text,
               const std::vector<std::string>& include_dirs, AssembledSource* source,
               std::string* error) {
    if (has_includes(text)) return append_with_includes(file, text, include_dirs, source, error);
    source->text = text;
    source->files = {file};
    return true;
}

}  // namespace

bool is_fragmentarium_set(const std::string& file, const std::string& text) {
    // Only a text that may have them is assembled to look.
    if (text.find("vertex") == std::string::npos && text.find("buffer") == std::string::npos &&
        !has_includes(text))
        return false;
    AssembledSource source;
    std::string error;
    if (!assembled(file, text, g_include_dirs, &source, &error)) return false;
    return renderer_lines(source.text).any;
}

bool load_fragmentarium_set(const std::string& file, const std::string& text,
                            const std::vector<std::string>& include_dirs, ShaderSet* set,
                            std::string* error) {
    set->multipass = true;
    AssembledSource source;
    if (!assembled(file, text, include_dirs, &source, error)) return false;
    for (size_t i = 1; i < source.files.size(); ++i) set->files.push_back(source.files[i]);
    const RendererLines lines = renderer_lines(source.text);
    PassSource image;
    image.name = "Image";
    fragmentarium_pass(file, source, lines, &image);
    set->passes.push_back(image);
    return true;
}
