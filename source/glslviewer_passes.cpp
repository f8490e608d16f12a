// glslViewer's buffers: one file whose "#ifdef BUFFER_0" (or "#if defined( BUFFER_0 )")
// sections are drawn as passes, each compiled with its name defined. u_buffer0… read those
// buffers in every pass; a DOUBLE_BUFFER_0 section reads its own last frame as
// u_doubleBuffer0. The buffers are drawn in order, the file's other code last as the image.
// A vertex file beside it ("NAME.vert", as glslViewer is given "NAME.frag NAME.vert") is
// every pass's vertex shader, with glslViewer's attributes and matrices given.
#include "source/pass_forms.h"

#include "source/isf.h"
#include "source/source_files.h"
#include "source/source_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

// The numbers N of the names "PREFIXN" (whole words) that text's directives test.
static std::vector<int> tested_numbers(const std::string& text, const std::string& prefix) {
    std::vector<int> numbers;
    const std::string blanked = without_comments(text);
    for (size_t start : line_starts(blanked)) {
        std::string name;
        size_t at = 0;
        if (!directive_at(blanked, start, &name, &at)) continue;
        if (name != "if" && name != "ifdef" && name != "elif" && name != "ifndef") continue;
        size_t end = at;
        while (end < blanked.size() && !line_end_length(blanked, end)) ++end;
        for (size_t i = blanked.find(prefix, at); i != std::string::npos && i < end;
             i = blanked.find(prefix, i + 1)) {
            if (i > 0 && is_identifier_char(blanked[i - 1])) continue;
            const size_t digit = i + prefix.size();
            if (digit >= end || !isdigit(static_cast<unsigned char>(blanked[digit]))) continue;
            if (digit + 1 < blanked.size() && is_identifier_char(blanked[digit + 1])) continue;
            const int number = blanked[digit] - '0';
            bool known = false;
            for (int n : numbers) known = known || n == number;
            if (!known) numbers.push_back(number);
        }
    }
    return numbers;
}

bool is_glslviewer_buffers(const std::string& file, const std::string& text) {
    return !tested_numbers(text, "BUFFER_").empty() ||
           !tested_numbers(text, "DOUBLE_BUFFER_").empty() ||
           (!is_isf(text) && !glslviewer_vertex_file(file).empty());
}

std::string glslviewer_vertex_file(const std::string& file) {
    const size_t slash = file.find_last_of("/\\");
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    const std::string vertex = file.substr(0, dot) + ".vert";
    if (vertex == file) return "";
    std::FILE* found = std::fopen(vertex.c_str(), "rb");
    if (!found) return "";
    std::fclose(found);
    return vertex;
}

// The pass's text: the file with "#define NAME" after its version line (or first).
static bool pass_text(const std::string& file, const std::string& text, const std::string& define,
                      const std::vector<std::string>& include_dirs, AssembledSource* source,
                      std::string* error) {
    AssembledSource whole;
    const std::vector<std::string> defined = define.empty() ? std::vector<std::string>{}
                                                            : std::vector<std::string>{define};
    if (!append_with_includes(file, text, include_dirs, &whole, error, defined)) return false;
    *source = whole;
    if (define.empty()) return true;
    const VersionLine version = find_version(without_comments(whole.text));
    const size_t at = version.number ? version.next_line_start : 0;
    const size_t line_index = version.number ? static_cast<size_t>(version.line) : 0;
    std::string head = whole.text.substr(0, at);
    if (!head.empty() && head.back() != '\n' && head.back() != '\r') head += '\n';
    source->text = head + "#define " + define + "\n" + whole.text.substr(at);
    // The added line stands for the line after the version (or the first).
    const LineOrigin origin = line_index < whole.origins.size() ? whole.origins[line_index]
                                                                 : LineOrigin{0, 1};
    source->origins.insert(source->origins.begin() + static_cast<long>(line_index), origin);
    return true;
}

// What glslViewer gives a vertex shader that the workbench's rectangle does not: the
// attributes (the corner as a_position, 0-1 across as a_texcoord, white as a_color, facing
// the viewer as a_normal and a_tangent) and the scene's matrices (identity: the rectangle is
// the whole view). Each one the text declares is made a plain global (its "attribute", "in" or
// "uniform" blanked, so every column stays) that a main of the host's sets before it calls
// the author's.
struct GivenName {
    const char* name;
    const char* keyword;
    const char* value;  // for a constructor of the declared type
};
static const GivenName kGivenNames[] = {
    {"a_position", "attribute", "orvalis_vertex_position"},
    {"a_texcoord", "attribute", "vec4(orvalis_vertex_position.xy * 0.5 + 0.5, 0.0, 1.0)"},
    {"a_color", "attribute", "vec4(1.0)"},
    {"a_normal", "attribute", "vec4(0.0, 0.0, 1.0, 0.0)"},
    {"a_tangent", "attribute", "vec4(1.0, 0.0, 0.0, 1.0)"},
    {"u_modelViewProjectionMatrix", "uniform", "mat4(1.0)"},
    {"u_projectionMatrix", "uniform", "mat4(1.0)"},
    {"u_modelMatrix", "uniform", "mat4(1.0)"},
    {"u_viewMatrix", "uniform", "mat4(1.0)"},
    {"u_normalMatrix", "uniform", "mat3(1.0)"},
};

static void glslviewer_vertex(std::string* text, std::string* prelude, std::string* epilogue) {
    const std::string blanked = without_comments(*text);
    std::string sets;
    for (const GivenName& given : kGivenNames) {
        const std::string keyword = given.keyword;
        std::vector<Declaration> found = declarations(blanked, given.keyword);
        if (keyword == "attribute")
            for (const Declaration& d : declarations(blanked, "in")) found.push_back(d);
        for (const Declaration& d : found)
            for (const auto& name : d.names) {
                if (name.first != given.name) continue;
                // The keyword before the name, as a whole word.
                for (const char* word : {given.keyword, "in"}) {
                    const size_t length = strlen(word);
                    size_t at = blanked.rfind(word, name.second);
                    while (at != std::string::npos &&
                           ((at > 0 && is_identifier_char(blanked[at - 1])) ||
                            is_identifier_char(blanked[at + length])))
                        at = at == 0 ? std::string::npos : blanked.rfind(word, at - 1);
                    if (at == std::string::npos) continue;
                    if (blanked.find(';', at) < name.second) continue;  // another statement's
                    text->replace(at, length, std::string(length, ' '));
                    // An attribute's value fits any vector type; a matrix is its own.
                    sets += std::string(given.name) + "=" +
                            (keyword == "attribute" ? d.type + "(" + given.value + ")" : given.value) + ";";
                    break;
                }
            }
    }
    if (sets.empty()) return;
    *prelude = "#define main orvalis_author_main\n";
    *epilogue = "#undef main\nvoid main(){" + sets + "orvalis_author_main();}\n";
}

bool load_glslviewer_buffers(const std::string& file, const std::string& text,
                             const std::vector<std::string>& include_dirs, ShaderSet* set,
                             std::string* error) {
    set->multipass = true;
    std::vector<std::pair<std::string, std::string>> buffers;  // define, sampler
    for (int n : tested_numbers(text, "BUFFER_"))
        buffers.emplace_back("BUFFER_" + std::to_string(n), "u_buffer" + std::to_string(n));
    for (int n : tested_numbers(text, "DOUBLE_BUFFER_"))
        buffers.emplace_back("DOUBLE_BUFFER_" + std::to_string(n),
                             "u_doubleBuffer" + std::to_string(n));
    if (buffers.size() > static_cast<size_t>(kMaxSetBuffers)) {
        *error = file + ": error: more than " + std::to_string(kMaxSetBuffers) + " buffers";
        return false;
    }
    // The vertex file beside it, the vertex shader of every pass.
    const std::string vertex_file = glslviewer_vertex_file(file);
    std::string vertex, prelude, epilogue;
    if (!vertex_file.empty()) {
        if (!read_text_file(vertex_file, &vertex, error)) return false;
        glslviewer_vertex(&vertex, &prelude, &epilogue);
        set->files.push_back(vertex_file);
    }
    // Every pass may read every buffer.
    std::vector<PassInput> inputs;
    for (size_t b = 0; b < buffers.size(); ++b) {
        PassInput input;
        input.sampler = buffers[b].second;
        input.buffer = static_cast<int>(b);
        inputs.push_back(input);
    }
    for (size_t b = 0; b <= buffers.size(); ++b) {
        const bool image = b == buffers.size();
        PassSource pass;
        pass.name = image ? "Image" : buffers[b].first;
        pass.file = file;
        pass.target = image ? -1 : static_cast<int>(b);
        pass.inputs = inputs;
        pass.vertex_file = vertex_file;
        pass.vertex = vertex;
        pass.vertex_prelude = prelude;
        pass.vertex_epilogue = epilogue;
        if (!pass_text(file, text, image ? "" : buffers[b].first, include_dirs, &pass.source, error))
            return false;
        // Each section may include files of its own.
        for (size_t i = 1; i < pass.source.files.size(); ++i)
            if (std::find(set->files.begin(), set->files.end(), pass.source.files[i]) ==
                set->files.end())
                set->files.push_back(pass.source.files[i]);
        set->passes.push_back(pass);
    }
    return true;
}
