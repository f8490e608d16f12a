// Shader checking: the build with the driver's messages translated, and the contract warnings
// found from the linked program's active uniforms and the source's declarations.
#include "workbench/shader_check.h"

#include "platform/gl_entry_points.h"
#include "workbench/driver_log.h"
#include "workbench/shader_program.h"
#include "workbench/uniform_contract.h"

#include <regex>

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

// The source with its comments blanked out (line breaks kept), so offsets still give the
// line and column of what remains.
static std::string without_comments(const std::string& source) {
    std::string text = source;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '/' && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') text[i++] = ' ';
        } else if (text[i] == '/' && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? text.size() : end + 2;
            for (; i < stop; ++i)
                if (text[i] != '\n') text[i] = ' ';
            --i;
        }
    }
    return text;
}

// "FILE:LINE:COLUMN" for a byte offset of the source.
static std::string position(const std::string& file, const std::string& source, size_t offset) {
    int line = 1, column = 1;
    for (size_t i = 0; i < offset && i < source.size(); ++i) {
        if (source[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

// A declaration of names with a storage keyword ("uniform", "varying"): its type and, per
// declared name, the name's offset in the source.
struct Declaration {
    std::string type;
    std::vector<std::pair<std::string, size_t>> names;
};

static std::vector<Declaration> declarations(const std::string& text, const char* keyword) {
    static const std::regex qualifiers(R"(^(?:\s*(?:highp|mediump|lowp|flat|smooth|noperspective|centroid|invariant)\b)*\s*)");
    static const std::regex name(R"(([A-Za-z_]\w*)\s*(\[[^\]]*\])?\s*(=[^,]*)?(,|$))");
    std::vector<Declaration> found;
    const std::regex statement(std::string(R"(\b)") + keyword + R"(\b([^;{}]*);)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), statement);
         it != std::sregex_iterator(); ++it) {
        const std::string body = (*it)[1].str();
        const size_t body_at = static_cast<size_t>(it->position(1));
        std::smatch q;
        std::regex_search(body, q, qualifiers);
        size_t at = static_cast<size_t>(q.length(0));
        const size_t type_end = body.find_first_of(" \t\r\n", at);
        if (type_end == std::string::npos) continue;
        Declaration declaration;
        declaration.type = body.substr(at, type_end - at);
        const std::string list = body.substr(type_end);
        for (auto n = std::sregex_iterator(list.begin(), list.end(), name);
             n != std::sregex_iterator(); ++n)
            declaration.names.push_back(
                {(*n)[1].str(), body_at + type_end + static_cast<size_t>(n->position(1))});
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
