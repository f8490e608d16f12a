// Fitting shaders of other tools' dialects, by text: what is added goes on lines of its own,
// before a "#line" directive that gives the author's lines their own numbers again.
#include "workbench/dialect.h"

#include "workbench/shader_program.h"
#include "workbench/source_text.h"

#include <set>

const char* const kPositionAttribute = "orvalis_position";

// The body of every generated vertex shader: what the fixed one does, from attribute 0.
static const char kVertexBody[] =
    "void main(){gl_Position=orvalis_position;org=vec3(0,0,0);"
    "dir=normalize(-vec3(-orvalis_position.x*1.333,-orvalis_position.y,1));}\n";

// Shadertoy's inputs: name and declaration.
struct ShadertoyInput {
    const char* name;
    const char* declaration;
};
static const ShadertoyInput kShadertoyInputs[] = {
    {"iResolution", "uniform vec3 iResolution;"},
    {"iTime", "uniform float iTime;"},
    {"iTimeDelta", "uniform float iTimeDelta;"},
    {"iFrameRate", "uniform float iFrameRate;"},
    {"iFrame", "uniform int iFrame;"},
    {"iMouse", "uniform vec4 iMouse;"},
    {"iDate", "uniform vec4 iDate;"},
    {"iSampleRate", "uniform float iSampleRate;"},
    {"iChannelResolution", "uniform vec3 iChannelResolution[4];"},
    {"iChannelTime", "uniform float iChannelTime[4];"},
    {"iChannel0", "uniform sampler2D iChannel0;"},
    {"iChannel1", "uniform sampler2D iChannel1;"},
    {"iChannel2", "uniform sampler2D iChannel2;"},
    {"iChannel3", "uniform sampler2D iChannel3;"},
};

// True when the identifier name is followed by "(" somewhere in text (comments blanked).
static bool calls_or_defines(const std::string& text, const std::string& name) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        if (at > 0 && is_identifier_char(text[at - 1])) continue;
        size_t i = at + name.size();
        if (i < text.size() && is_identifier_char(text[i])) continue;
        while (i < text.size() && isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i < text.size() && text[i] == '(') return true;
    }
    return false;
}

// True when the word occurs in text as a whole identifier.
static bool has_word(const std::string& text, const std::string& word) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at == 0 || !is_identifier_char(text[at - 1])) &&
            (end >= text.size() || !is_identifier_char(text[end])))
            return true;
    }
    return false;
}

// True when the source is WebGL 1's: a "precision" statement outside any "#if" block (which
// desktop GLSL 1.10 cannot compile), or an "#extension GL_OES_..." line (an ES extension). A
// precision statement inside "#ifdef GL_ES" is skipped by desktop GLSL, so such a source is
// left as it is.
static bool is_webgl1(const std::string& text) {
    int depth = 0;
    const std::vector<size_t> starts = line_starts(text);
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        std::string name;
        size_t at = 0;
        if (directive_at(text, starts[i], &name, &at)) {
            if (name == "if" || name == "ifdef" || name == "ifndef") ++depth;
            else if (name == "endif" && depth > 0) --depth;
            else if (name == "extension" && text.compare(at, 7, "GL_OES_") == 0) return true;
        } else if (depth == 0 && has_word(text.substr(starts[i], end - starts[i]), "precision")) {
            return true;
        }
    }
    return false;
}

// Finds the "#iChannelN "PATH"" lines, notes them and blanks them in both texts.
static void take_channel_lines(std::string* text, std::string* source, PreparedShader* shader) {
    const std::vector<size_t> starts = line_starts(*text);
    for (size_t i = 0; i < starts.size(); ++i) {
        std::string name;
        size_t at = 0;
        if (!directive_at(*text, starts[i], &name, &at)) continue;
        if (name.size() != 9 || name.compare(0, 8, "iChannel") != 0 || name[8] < '0' ||
            name[8] > '3')
            continue;
        const int channel = name[8] - '0';
        // The path is read from the source itself: "file://" would look like a comment.
        size_t end = at;
        while (end < source->size() && !line_end_length(*source, end)) ++end;
        std::string path = source->substr(at, end - at);
        while (!path.empty() && isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
        if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
            path = path.substr(1, path.size() - 2);
        if (path.compare(0, 7, "file://") == 0) path = path.substr(7);
        shader->channel_path[channel] = path;
        shader->channel_line[channel] = static_cast<int>(i) + 1;
        for (size_t k = starts[i]; k < end; ++k) (*text)[k] = (*source)[k] = ' ';
    }
}

// Takes the "#extension" lines out of both texts (blanked, so no line moves) and returns
// them: GLSL wants them before any declaration, and the workbench puts its own first.
static std::string take_extension_lines(std::string* text, std::string* source) {
    std::string lines;
    for (size_t start : line_starts(*text)) {
        std::string name;
        size_t at = 0;
        if (!directive_at(*text, start, &name, &at) || name != "extension") continue;
        size_t end = start;
        while (end < text->size() && !line_end_length(*text, end)) ++end;
        lines += text->substr(start, end - start) + "\n";
        for (size_t k = start; k < end; ++k) (*text)[k] = (*source)[k] = ' ';
    }
    return lines;
}

// The vertex shader that links with a fragment shader of this version.
static std::string vertex_for(int version, const std::string& profile) {
    const std::string version_line = "#version " + std::to_string(version) +
                                     (profile.empty() ? "" : " " + profile) + "\n";
    if (version == 100)
        return version_line + "attribute vec4 orvalis_position;varying vec3 org,dir;" + kVertexBody;
    if (version < 130)
        return version_line + "varying vec3 org,dir;void main(){gl_Position=gl_Vertex;"
                              "org=vec3(0,0,0);dir=normalize(-vec3(-gl_Vertex.x*1.333,"
                              "-gl_Vertex.y,1));}\n";
    return version_line + "in vec4 orvalis_position;out vec3 org,dir;" + kVertexBody;
}

// Shadertoy's inputs that text does not declare itself, its entry point's macro and, where
// the version needs one, the output the generated main writes.
static std::string shadertoy_prelude(const std::string& text, bool output_variable) {
    std::set<std::string> declared;
    for (const Declaration& d : declarations(text, "uniform"))
        for (const auto& n : d.names) declared.insert(n.first);
    std::string prelude = "#define HW_PERFORMANCE 1\n";
    for (const ShadertoyInput& input : kShadertoyInputs)
        if (!declared.count(input.name)) prelude += std::string(input.declaration) + "\n";
    if (output_variable) prelude += "out vec4 orvalis_colour;\n";
    return prelude;
}

PreparedShader prepare_shader(const std::string& source_in) {
    PreparedShader shader;
    std::string source = source_in;
    std::string text = without_comments(source);
    take_channel_lines(&text, &source, &shader);

    const VersionLine version = find_version(text);
    shader.shadertoy = calls_or_defines(text, "mainImage") && !calls_or_defines(text, "main");
    const bool webgl1 = !version.number && !shader.shadertoy && is_webgl1(text);
    if (!version.number && !shader.shadertoy && !webgl1) {
        shader.fragment = source;  // the workbench's own dialect, as it is
        shader.vertex = kVertexShaderSource;
        return shader;
    }
    shader.native = false;
    const std::string extensions = take_extension_lines(&text, &source);
    if (webgl1) {
        // WebGL 1 compiles GLSL ES 1.00, where "#line 1" names the line after it.
        shader.fragment = "#version 100\n" + extensions + "#line 1\n" + source;
        shader.vertex = vertex_for(100, "");
        return shader;
    }
    // Shadertoy: its own language (GLSL ES 3.00 with high precision) unless the source names
    // one; the inputs after the version line; a main after the author's last line. Any other
    // source with a version of its own: as it is, but for its "#extension" lines.
    VersionLine used = version;
    std::string head, rest = source;
    std::string prelude = extensions;
    if (version.number) {
        head = source.substr(0, version.next_line_start);
        rest = source.substr(version.next_line_start);
        if (version.next_line_start == source.size() || !line_end_length(source, version.next_line_start - 1))
            head += "\n";
    } else {
        used.number = 300;
        used.profile = "es";
        head = "#version 300 es\n";
        prelude += "precision highp float;\nprecision highp int;\nprecision mediump sampler3D;\n";
    }
    const bool output_variable = used.profile == "es" ? used.number >= 300 : used.number >= 130;
    if (shader.shadertoy) prelude += shadertoy_prelude(text, output_variable);
    const int first_line = version.number ? version.line + 1 : 1;
    const int line_number = line_directive_names_next_line(used) ? first_line : first_line - 1;
    shader.vertex = vertex_for(used.number, used.profile);
    if (!shader.shadertoy) {
        // A source of its own version: only its "#extension" lines move to the top.
        shader.fragment = prelude.empty() ? source
                                          : head + prelude + "#line " +
                                                std::to_string(line_number) + "\n" + rest;
        return shader;
    }
    std::string main = "void main(){vec4 c=vec4(0.0);mainImage(c,gl_FragCoord.xy);";
    main += output_variable ? "orvalis_colour" : "gl_FragColor";
    main += "=vec4(c.rgb,1.0);}\n";
    const bool ends_with_line_end = !rest.empty() && (rest.back() == '\n' || rest.back() == '\r');
    shader.fragment = head + prelude + "#line " + std::to_string(line_number) + "\n" + rest +
                      (ends_with_line_end ? "" : "\n") + main;
    return shader;
}
