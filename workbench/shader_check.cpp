// Shader checking: the build with the driver's messages translated, and the contract warnings
// found from the linked program's active uniforms and the source's declarations.
#include "workbench/shader_check.h"

#include "platform/gl_entry_points.h"
#include "workbench/driver_log.h"
#include "workbench/shader_program.h"
#include "workbench/uniform_contract.h"

#include "workbench/source_text.h"

#include <cctype>
#include <cstring>
#include <set>

// The info log of a shader (or, with program true, of a program).
static std::string info_log(GLuint object, bool program) {
    GLint length = 0;
    if (program) gl_entry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv")(object, GL_INFO_LOG_LENGTH, &length);
    else gl_entry<PFNGLGETSHADERIVPROC>("glGetShaderiv")(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return "";
    std::string log(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    if (program)
        gl_entry<PFNGLGETPROGRAMINFOLOGPROC>("glGetProgramInfoLog")(object, length, &written, &log[0]);
    else
        gl_entry<PFNGLGETSHADERINFOLOGPROC>("glGetShaderInfoLog")(object, length, &written, &log[0]);
    log.resize(static_cast<size_t>(written));
    return log;
}

// A compiled shader object of the type from one source of length bytes (-1: zero-terminated).
static GLuint compile_shader(GLenum type, const char* source, GLint length, bool* compiled) {
    const GLuint shader = gl_entry<PFNGLCREATESHADERPROC>("glCreateShader")(type);
    gl_entry<PFNGLSHADERSOURCEPROC>("glShaderSource")(shader, 1, &source,
                                                      length < 0 ? nullptr : &length);
    gl_entry<PFNGLCOMPILESHADERPROC>("glCompileShader")(shader);
    GLint status = GL_FALSE;
    gl_entry<PFNGLGETSHADERIVPROC>("glGetShaderiv")(shader, GL_COMPILE_STATUS, &status);
    *compiled = status == GL_TRUE;
    return shader;
}

ShaderCheck check_shader_source(const std::string& file, const char* source, GLint size) {
    ShaderCheck check;
    const GLuint program = gl_entry<PFNGLCREATEPROGRAMPROC>("glCreateProgram")();
    g_program = program;
    bool vertex_compiled = false, fragment_compiled = false;
    const GLuint vertex = compile_shader(GL_VERTEX_SHADER, kVertexShaderSource, -1, &vertex_compiled);
    const GLuint fragment = compile_shader(GL_FRAGMENT_SHADER, source, size, &fragment_compiled);
    const auto attach = gl_entry<PFNGLATTACHSHADERPROC>("glAttachShader");
    attach(program, vertex);
    attach(program, fragment);
    gl_entry<PFNGLLINKPROGRAMPROC>("glLinkProgram")(program);
    GLint linked = GL_FALSE;
    gl_entry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv")(program, GL_LINK_STATUS, &linked);
    check.built = vertex_compiled && fragment_compiled && linked == GL_TRUE;

    const std::string text(source, static_cast<size_t>(size));
    check.messages =
        translate_driver_log(info_log(fragment, false), file, !fragment_compiled, &text);
    if (!fragment_compiled && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        // A byte-order mark is no GLSL; Mesa calls it the end of the file, at 1:1. Say what
        // it is instead.
        const std::string at_start = file + ":1:1: ";
        std::vector<std::string> messages{
            at_start + "error: the file starts with a UTF-8 byte-order mark, which GLSL does not "
                       "allow; save it as UTF-8 without one"};
        for (const std::string& message : check.messages)
            if (message.compare(0, at_start.size(), at_start) != 0) messages.push_back(message);
        check.messages = messages;
    }
    if (fragment_compiled) {
        for (const std::string& line : translate_driver_log(info_log(program, true), file, !linked))
            check.messages.push_back(line);
    }
    for (const std::string& line : contract_warnings(file, text, check.built ? program : 0))
        check.messages.push_back(line);

    const auto delete_shader = gl_entry<PFNGLDELETESHADERPROC>("glDeleteShader");
    delete_shader(vertex);
    delete_shader(fragment);
    if (check.built) gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(program);
    return check;
}

// "FILE:LINE:COLUMN" for a byte offset of the source.
static std::string position(const std::string& file, const std::string& source, size_t offset) {
    int line = 1, column = 1;
    offset_position(source, offset, &line, &column);
    return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

// A declaration of names with a storage keyword ("uniform", "varying"): its type and, per
// declared name, the name's offset in the source.
struct Declaration {
    std::string type;
    std::vector<std::pair<std::string, size_t>> names;
};

static bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// The end of the identifier that starts at at (at itself when none does).
static size_t identifier_end(const std::string& text, size_t at) {
    if (at >= text.size() || !is_identifier_start(text[at])) return at;
    while (at < text.size() && is_identifier_char(text[at])) ++at;
    return at;
}

// Every "KEYWORD [qualifiers] TYPE name [= ...], name ...;" of the text (comments blanked),
// scanned directly.
static std::vector<Declaration> declarations(const std::string& text, const char* keyword) {
    static const std::set<std::string> qualifiers = {
        "highp", "mediump", "lowp", "flat", "smooth", "noperspective", "centroid", "invariant"};
    const size_t keyword_length = strlen(keyword);
    std::vector<Declaration> found;
    for (size_t at = text.find(keyword); at != std::string::npos;
         at = text.find(keyword, at + 1)) {
        if ((at > 0 && is_identifier_char(text[at - 1])) ||
            identifier_end(text, at) != at + keyword_length)
            continue;  // part of a longer name
        const size_t body_end = text.find_first_of(";{}", at);
        if (body_end == std::string::npos || text[body_end] != ';') continue;
        // Qualifiers, then the type.
        size_t i = at + keyword_length;
        std::string type;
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
                i = end - 1;
            } else if (!is_space(c)) {
                want_name = false;
            }
        }
        found.push_back(declaration);
    }
    return found;
}

std::vector<std::string> contract_warnings(const std::string& file, const std::string& source,
                                           GLuint program) {
    const std::string text = without_comments(source);
    std::vector<std::string> warnings;

    for (const Declaration& d : declarations(text, "varying")) {
        for (const auto& n : d.names) {
            if ((n.first == "org" || n.first == "dir") && d.type != "vec3")
                warnings.push_back(position(file, text, n.second) + ": warning: varying '" +
                                   n.first + "' is declared " + d.type +
                                   ", but the vertex shader hands it over as vec3");
        }
    }
    if (!program) return warnings;

    const std::vector<Declaration> uniforms = declarations(text, "uniform");
    // Where name is declared as a uniform in the source, and with which type.
    auto declared = [&](const std::string& name, std::string* type) -> std::string {
        for (const Declaration& d : uniforms)
            for (const auto& n : d.names)
                if (n.first == name) {
                    *type = d.type;
                    return position(file, text, n.second);
                }
        return file;
    };
    GLint count = 0;
    gl_entry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv")(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char raw[256] = {0};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl_entry<PFNGLGETACTIVEUNIFORMPROC>("glGetActiveUniform")(
            program, static_cast<GLuint>(i), sizeof raw, &length, &size, &type, raw);
        std::string name(raw, static_cast<size_t>(length));
        if (name.compare(0, 3, "gl_") == 0) continue;
        const size_t bracket = name.find('[');
        if (bracket != std::string::npos) name.resize(bracket);
        std::string declared_type = "another type";
        const std::string where = declared(name, &declared_type);
        const UniformEntry* entry = find_uniform(name.c_str());
        if (!entry) {
            warnings.push_back(where + ": warning: uniform '" + name +
                               "' is not one the workbench sets: it stays 0");
        } else if (entry->type != type || size != 1) {
            warnings.push_back(where + ": warning: uniform '" + name + "' is declared " +
                               declared_type + ", but the workbench sends " + entry->glsl_type +
                               ": it is never set");
        }
    }
    return warnings;
}
