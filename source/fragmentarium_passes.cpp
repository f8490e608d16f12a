// Fragmentarium's renderer lines, read into a set of passes. Its "#vertex" ... "#endvertex"
// sections, from every file of the include tree in order, are the vertex shader of the program
// (the other lines blanked, so messages keep their line numbers); the rest is the fragment
// shader. "#buffer RGBA32F" (RGBA16, RGBA8) makes the program draw into a buffer of that
// format that it reads back as "backbuffer" (frames accumulate there, counted by subframe),
// and "#buffershader "FILE"" names the program, with vertex sections of its own, that draws
// the buffer to the screen reading it as "frontbuffer"; without one the buffer is shown as
// it is.
#include "source/pass_forms.h"

#include "source/source_files.h"
#include "source/source_text.h"

#include <cctype>

namespace {

// The directives of Fragmentarium's renderer.
bool is_renderer_directive(const std::string& name) {
    return name == "vertex" || name == "endvertex" || name == "buffer" || name == "buffershader";
}

// Makes the characters of [from, to) of the text spaces, but its line ends.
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
    size_t buffer_at = 0;         // "#buffer"'s
    bool any = false;  // it has a renderer line
};

RendererLines renderer_lines(const std::string& text, bool drop_donotrun = false) {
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
            else if (name == "buffer") {
                lines.buffer_format = rest;
                lines.buffer_at = start;
            } else {
                lines.buffer_shader = rest;
                if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
                    lines.buffer_shader = rest.substr(1, rest.size() - 2);
                lines.buffer_shader_at = start;
            }
            blank_range(&lines.fragment, start, end);
            continue;
        }
        if (in_vertex) {
            has_vertex = true;
            vertex.replace(start, end - start, text.substr(start, end - start));
            blank_range(&lines.fragment, start, end);
        } else if (directive && name == "donotrun" && drop_donotrun) {
            // A buffer shader is an include file run by the host.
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

// "FILE:LINE:COLUMN: " of the line starting at start in the assembled source.
std::string place_of(const AssembledSource& source, size_t start) {
    size_t line = 0;
    for (size_t i = 0; i < start && i < source.text.size(); ++i) line += source.text[i] == '\n';
    if (line < source.origins.size() && source.origins[line].file >= 0 &&
        static_cast<size_t>(source.origins[line].file) < source.files.size())
        return source.files[static_cast<size_t>(source.origins[line].file)] + ":" +
               std::to_string(source.origins[line].line) + ":1: ";
    return source.files.empty() ? std::string() : source.files[0] + ":" + std::to_string(line + 1) + ":1: ";
}

// The file the line starting at start came from.
std::string file_of(const AssembledSource& source, size_t start) {
    size_t line = 0;
    for (size_t i = 0; i < start && i < source.text.size(); ++i) line += source.text[i] == '\n';
    if (line < source.origins.size() && source.origins[line].file >= 0 &&
        static_cast<size_t>(source.origins[line].file) < source.files.size())
        return source.files[static_cast<size_t>(source.origins[line].file)];
    return source.files.empty() ? std::string() : source.files[0];
}

// "#TexParameter backbuffer PARAMETER VALUE" lines: how the program reads its buffer.
void backbuffer_parameters(const std::string& text, PassInput* input) {
    const std::string code = without_comments(text);
    for (size_t start : line_starts(code)) {
        std::string name;
        size_t at = 0;
        if (!directive_at(code, start, &name, &at) || name != "TexParameter") continue;
        size_t end = at;
        while (end < code.size() && !line_end_length(code, end)) ++end;
        std::vector<std::string> words;
        std::string word;
        for (size_t i = at; i <= end; ++i) {
            if (i < end && !isspace(static_cast<unsigned char>(code[i]))) {
                word += code[i];
            } else if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
        }
        if (words.size() != 3 || words[0] != "backbuffer") continue;
        if (words[1] == "GL_TEXTURE_WRAP_S" || words[1] == "GL_TEXTURE_WRAP_T") {
            input->repeat = words[2] == "GL_REPEAT" || words[2] == "GL_MIRRORED_REPEAT";
            input->mirror = words[2] == "GL_MIRRORED_REPEAT";
        } else if (words[1] == "GL_TEXTURE_MAG_FILTER" || words[1] == "GL_TEXTURE_MIN_FILTER" ||
                   words[1] == "GL_TEXTURE_MAX_FILTER") {
            input->filter = words[2] == "GL_LINEAR" ? ChannelFilter::linear : ChannelFilter::nearest;
        }
    }
}

// The buffer shown as it is, where no "#buffershader" names a program for it.
const char kShowBuffer[] =
    "uniform sampler2D frontbuffer;\n"
    "uniform vec2 pixelSize;\n"
    "void main() { gl_FragColor = texture2D(frontbuffer, gl_FragCoord.xy * pixelSize); }\n";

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
    if (lines.buffer_format.empty()) {
        PassSource image;
        image.name = "Image";
        fragmentarium_pass(file, source, lines, &image);
        set->passes.push_back(image);
        return true;
    }
    // The program draws into buffer 0, reading what it holds; the buffer shader shows it.
    const std::string& format = lines.buffer_format;
    if (format != "RGBA32F" && format != "RGBA16" && format != "RGBA16F" && format != "RGBA8") {
        *error = place_of(source, lines.buffer_at) + "error: #buffer takes RGBA32F, RGBA16 or RGBA8, not '" +
                 format + "'";
        return false;
    }
    PassSource main;
    main.name = "Main";
    fragmentarium_pass(file, source, lines, &main);
    main.target = 0;
    main.float_buffer = format != "RGBA8";
    main.accumulates = true;
    PassInput back;
    back.sampler = "backbuffer";
    back.buffer = 0;
    back.filter = ChannelFilter::nearest;
    backbuffer_parameters(source.text, &back);
    main.inputs.push_back(back);
    set->passes.push_back(main);

    PassSource shown;
    shown.name = "Buffer shader";
    PassInput front;
    front.sampler = "frontbuffer";
    front.buffer = 0;
    front.filter = ChannelFilter::nearest;
    shown.inputs.push_back(front);
    if (lines.buffer_shader.empty()) {
        AssembledSource own;
        own.text = kShowBuffer;
        own.files = {file};
        shown.file = file;
        shown.source = own;
        set->passes.push_back(shown);
        return true;
    }
    const std::string named_in = file_of(source, lines.buffer_shader_at);
    std::string shader_file, shader_text, problem;
    for (const std::string& candidate : include_candidates(lines.buffer_shader, named_in, include_dirs))
        if (read_text_file(candidate, &shader_text, &problem)) {
            shader_file = candidate;
            break;
        }
    if (shader_file.empty()) {
        *error = place_of(source, lines.buffer_shader_at) + "error: #buffershader: cannot find '" +
                 lines.buffer_shader + "'";
        return false;
    }
    set->files.push_back(shader_file);
    AssembledSource shader_source;
    if (!assembled(shader_file, shader_text, include_dirs, &shader_source, error)) return false;
    for (size_t i = 1; i < shader_source.files.size(); ++i) set->files.push_back(shader_source.files[i]);
    fragmentarium_pass(shader_file, shader_source, renderer_lines(shader_source.text, true), &shown);
    set->passes.push_back(shown);
    return true;
}
