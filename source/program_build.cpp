// The one compile-and-link, and the messages of a build in compiler form.
#include "source/program_build.h"

#include "platform/gl_entry_points.h"
#include "source/annotations.h"
#include "source/driver_log.h"
#include "source/source_text.h"

#include <cstdlib>

// The info log of a shader (or, with program true, of a program); *allocated false when no
// buffer could be had for it.
// All mutable state of this file.
long long g_programs_linked = 0;

static std::string fetch_info_log(GLuint object, bool program, bool* allocated) {
    *allocated = true;
    GLint length = 0;
    if (program) gl_entry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv")(object, GL_INFO_LOG_LENGTH, &length);
    else gl_entry<PFNGLGETSHADERIVPROC>("glGetShaderiv")(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return "";
    char* log = static_cast<char*>(malloc(static_cast<size_t>(length)));
    if (!log) {
        *allocated = false;
        return "";
    }
    GLsizei written = 0;
    if (program)
        gl_entry<PFNGLGETPROGRAMINFOLOGPROC>("glGetProgramInfoLog")(object, length, &written, log);
    else
        gl_entry<PFNGLGETSHADERINFOLOGPROC>("glGetShaderInfoLog")(object, length, &written, log);
    std::string text(log, static_cast<size_t>(written));
    free(log);
    return text;
}

std::string info_log(GLuint object, bool program) {
    bool allocated = true;
    return fetch_info_log(object, program, &allocated);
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

std::vector<std::string> explain_unwritten_varyings(const std::vector<std::string>& messages,
                                                    const std::string& file,
                                                    const std::string& source) {
    static const char kPrefix[] = "fragment shader varying ";
    static const char kSuffix[] = " not written by vertex shader";
    std::vector<std::string> explained;
    std::vector<Declaration> declared;
    bool scanned = false;
    for (const std::string& message : messages) {
        const size_t at = message.find(kPrefix);
        const size_t end = at == std::string::npos ? at : message.find(kSuffix, at);
        if (end == std::string::npos) {
            explained.push_back(message);
            continue;
        }
        if (!scanned) {
            const std::string text = without_comments(source);
            declared = declarations(text, "varying");
            for (const Declaration& d : declarations(text, "in")) declared.push_back(d);
            scanned = true;
        }
        const size_t name_at = at + sizeof kPrefix - 1;
        const std::string name = message.substr(name_at, end - name_at);
        std::string where = file;
        for (const Declaration& d : declared)
            for (const auto& n : d.names)
                if (n.first == name && where == file) where = file_position(file, source, n.second);
        // A link that went through (GLSL 1.30 on: the input is undefined) makes it a warning.
        const char* severity = message.find(": warning: ") < at ? ": warning: " : ": error: ";
        explained.push_back(where + severity + message.substr(at, end + sizeof kSuffix - 1 - at) +
                            " (the workbench gives vec3 org and dir, and vec2 v_texcoord)");
    }
    return explained;
}

ProgramBuild compile_and_link(const PreparedShader& prepared, const char* source, GLint length) {
    ProgramBuild build;
    build.program = gl_entry<PFNGLCREATEPROGRAMPROC>("glCreateProgram")();
    const GLuint vertex =
        compile_shader(GL_VERTEX_SHADER, prepared.vertex.c_str(), -1, &build.vertex_compiled);
    GLuint fragment = 0;
    if (!source) {
        // A fragment shader without source fails to compile, as the driver says.
        fragment = gl_entry<PFNGLCREATESHADERPROC>("glCreateShader")(GL_FRAGMENT_SHADER);
        gl_entry<PFNGLCOMPILESHADERPROC>("glCompileShader")(fragment);
    } else if (prepared.native && !prepared.rewritten) {
        // A shader of the workbench's own dialect goes to GL byte for byte as it is.
        fragment = compile_shader(GL_FRAGMENT_SHADER, source, length, &build.fragment_compiled);
    } else {
        fragment = compile_shader(GL_FRAGMENT_SHADER, prepared.fragment.c_str(),
                                  static_cast<GLint>(prepared.fragment.size()),
                                  &build.fragment_compiled);
    }
    const auto attach = gl_entry<PFNGLATTACHSHADERPROC>("glAttachShader");
    attach(build.program, vertex);
    attach(build.program, fragment);
    // A generated vertex shader reads its position where glRecti puts it.
    if (!prepared.native_vertex)
        gl_entry<PFNGLBINDATTRIBLOCATIONPROC>("glBindAttribLocation")(build.program, 0,
                                                                      kPositionAttribute);
    gl_entry<PFNGLLINKPROGRAMPROC>("glLinkProgram")(build.program);
    ++g_programs_linked;
    GLint linked = GL_FALSE;
    gl_entry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv")(build.program, GL_LINK_STATUS, &linked);
    build.linked = linked == GL_TRUE;
    build.built = build.vertex_compiled && build.fragment_compiled && build.linked;
    build.fragment_log = fetch_info_log(fragment, false, &build.fragment_log_allocated);
    build.vertex_log = info_log(vertex, false);
    build.program_log = fetch_info_log(build.program, true, &build.program_log_allocated);
    // Attached shaders are only flagged here; GL frees them with the program, so a rebuild in
    // every frame (a held R key) leaves nothing behind.
    const auto delete_shader = gl_entry<PFNGLDELETESHADERPROC>("glDeleteShader");
    delete_shader(vertex);
    delete_shader(fragment);
    return build;
}

std::vector<std::string> build_messages(const std::string& file, const std::string& text,
                                        const PreparedShader& prepared, const ProgramBuild& build) {
    std::vector<std::string> messages = translate_driver_log(
        build.fragment_log, file, !build.fragment_compiled, &text, &prepared.mapping);
    if (!build.built && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        // A byte-order mark is no GLSL; Mesa calls it the end of the file, at 1:1, and reads
        // nothing after it (so a main the workbench adds is missing too). Say what it is
        // instead.
        const std::string at_start = file + ":1:1: ";
        std::vector<std::string> named{
            at_start + "error: the file starts with a UTF-8 byte-order mark, which GLSL does not "
                       "allow; save it as UTF-8 without one"};
        for (const std::string& message : messages)
            if (message.compare(0, at_start.size(), at_start) != 0) named.push_back(message);
        return named;
    }
    if (build.fragment_compiled)
        for (const std::string& line : explain_unwritten_varyings(
                 translate_driver_log(build.program_log, file, !build.linked), file, text))
            messages.push_back(line);
    return messages;
}

void use_pass_vertex(const std::string& author_text, const std::string& prelude,
                     const std::string& epilogue, PreparedShader* prepared) {
    // Its annotations (Fragmentarium's vertex sections declare sliders) are taken out as the
    // fragment shader's are, and count with them.
    AnnotatedText annotated = read_annotations(author_text, "");
    const std::string& text = annotated.text;
    prepared->annotations.insert(prepared->annotations.end(), annotated.annotations.begin(),
                                 annotated.annotations.end());
    const std::string blanked = without_comments(text);
    VersionLine version = find_version(blanked);
    std::string head, rest = text;
    int first_line = 1;
    if (version.number) {
        head = text.substr(0, version.next_line_start);
        rest = text.substr(version.next_line_start);
        if (head.empty() || (head.back() != '\n' && head.back() != '\r')) head += "\n";
        first_line = version.line + 1;
    } else {
        // The fragment shader's version, so that the two stages link.
        const std::string& fragment = prepared->fragment;
        const VersionLine theirs = find_version(without_comments(fragment));
        if (theirs.number) {
            head = fragment.substr(0, theirs.next_line_start);
            if (head.empty() || (head.back() != '\n' && head.back() != '\r')) head += "\n";
            version = theirs;
        }
    }
    const bool es = version.number == 100 || version.profile == "es";
    std::string position;
    if (version.number >= 130 || version.number == 100)
        position = std::string(version.number == 100 ? "attribute" : "in") + " vec4 " + kPositionAttribute +
                   ";\n#define orvalis_vertex_position " + kPositionAttribute + "\n";
    else
        position = "#define orvalis_vertex_position gl_Vertex\n";
    // In GLSL ES both stages compute at full precision, as the fragment shader does (a
    // uniform of both must have one precision in both).
    if (es) position = "#define mediump highp\n#define lowp highp\nprecision highp float;\n" + position;
    const int line = line_directive_names_next_line(version) ? first_line : first_line - 1;
    std::string body = rest;
    if (!body.empty() && body.back() != '\n') body += "\n";
    prepared->vertex = head + position + prelude + "#line " + std::to_string(line) + "\n" + body + epilogue;
    prepared->native_vertex = false;
}

std::vector<std::string> vertex_messages(const std::string& file, const std::string& text,
                                         const std::string& epilogue,
                                         const PreparedShader& prepared, const ProgramBuild& build) {
    // Its "#line" counts as the version put first has it count.
    SourceMapping mapping;
    mapping.line_names_next =
        line_directive_names_next_line(find_version(without_comments(prepared.vertex)));
    std::vector<std::string> messages;
    for (const std::string& message :
         translate_driver_log(build.vertex_log, file, !build.vertex_compiled, &text, &mapping)) {
        static const char kUnset[] = "' used uninitialized";
        const size_t end = message.find(kUnset);
        const size_t start = end == std::string::npos ? end : message.rfind('`', end);
        if (start != std::string::npos &&
            epilogue.find(message.substr(start + 1, end - start - 1) + "=") != std::string::npos)
            continue;
        messages.push_back(message);
    }
    return messages;
}
