// Shader checking: the build with the driver's messages translated, and the contract warnings
// found from the linked program's active uniforms and the source's declarations.
#include "workbench/shader_check.h"

#include "platform/gl_entry_points.h"
#include "workbench/channels.h"
#include "workbench/dialect.h"
#include "workbench/driver_log.h"
#include "workbench/shader_inputs.h"
#include "workbench/shader_program.h"
#include "workbench/uniform_contract.h"

#include "workbench/source_text.h"

#include <cctype>
#include <cstring>
#include <set>

// The info log of a shader (or, with program true, of a program).
std::string info_log(GLuint object, bool program) {
    // Starts at 0 so that a query GL rejects, which writes nothing, ends as an empty log.
    GLint length = 0;
    if (program) gl_entry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv")(object, GL_INFO_LOG_LENGTH, &length);
    else gl_entry<PFNGLGETSHADERIVPROC>("glGetShaderiv")(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return "";
    // GL's length includes the terminating zero, so the buffer has room for it; written leaves it
    // out, and the resize below drops it from the string.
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
    // The object is returned even when compiling failed, because its info log is read afterwards.
    // The caller has to delete it.
    const GLuint shader = gl_entry<PFNGLCREATESHADERPROC>("glCreateShader")(type);
    // A null length array tells GL that the string ends at its zero byte; otherwise exactly length
    // bytes are read and no terminator is needed.
    gl_entry<PFNGLSHADERSOURCEPROC>("glShaderSource")(shader, 1, &source,
                                                      length < 0 ? nullptr : &length);
    gl_entry<PFNGLCOMPILESHADERPROC>("glCompileShader")(shader);
    GLint status = GL_FALSE;
    gl_entry<PFNGLGETSHADERIVPROC>("glGetShaderiv")(shader, GL_COMPILE_STATUS, &status);
    *compiled = status == GL_TRUE;
    return shader;
}

// "FILE:LINE:COLUMN" for a byte offset of the source.
static std::string position(const std::string& file, const std::string& source, size_t offset) {
    int line = 1, column = 1;
    offset_position(source, offset, &line, &column);
    return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

// Looks in each message for the prefix and then, from there on, for the suffix; what stands
// between them is the varying's name. Messages without both pass through unchanged, and the order
// of the messages is kept.
std::vector<std::string> explain_unwritten_varyings(const std::vector<std::string>& messages,
                                                    const std::string& file,
                                                    const std::string& source) {
    // Matched letter for letter, so a driver that words this differently has its message passed on
    // as it is.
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
        // The source is scanned at the first message that needs it and the result is reused for
        // later ones; a log without such a message costs no scan.
        if (!scanned) {
            // The offsets found in this text are later turned into positions in source itself, so
            // removing comments must not shift any byte.
            const std::string text = without_comments(source);
            declared = declarations(text, "varying");
            // A fragment shader may declare the same kind of input with "in" instead of "varying",
            // so both lists are searched.
            for (const Declaration& d : declarations(text, "in")) declared.push_back(d);
            scanned = true;
        }
        // sizeof counts the terminating zero of the array, hence the - 1 here and for the suffix
        // below.
        const size_t name_at = at + sizeof kPrefix - 1;
        const std::string name = message.substr(name_at, end - name_at);
        // Stays the bare file name when no declaration matches. The test against file in the loop
        // makes the first matching declaration win.
        std::string where = file;
        for (const Declaration& d : declared)
            for (const auto& n : d.names)
                if (n.first == name && where == file) where = position(file, source, n.second);
        // Only the text from prefix to suffix is kept. Whatever the translation put before it,
        // such as the file name and severity, is replaced by the new position and "error".
        explained.push_back(where + ": error: " + message.substr(at, end + sizeof kSuffix - 1 - at) +
                            " (the workbench gives vec3 org and dir, and vec2 v_texcoord)");
    }
    return explained;
}

// Prepares the source, compiles both shaders, links, and only then gathers messages: fragment log,
// link log, channels, contract. A failed step does not end the function early, so one call reports
// as much as it can. The source must hold at least size bytes, and size must not be negative.
ShaderCheck check_shader_source(const std::string& file, const char* source, GLint size) {
    ShaderCheck check;
    const GLuint program = gl_entry<PFNGLCREATEPROGRAMPROC>("glCreateProgram")();
    g_program = program;
    const std::string text(source, static_cast<size_t>(size));
    const PreparedShader prepared = prepare_shader(text);
    bool vertex_compiled = false, fragment_compiled = false;
    const GLuint vertex =
        compile_shader(GL_VERTEX_SHADER, prepared.vertex.c_str(), -1, &vertex_compiled);
    // A native shader reaches GL as the caller's own bytes; any other is sent as the rewritten
    // text, with that text's own length.
    const GLuint fragment =
        prepared.native
            ? compile_shader(GL_FRAGMENT_SHADER, source, size, &fragment_compiled)
            : compile_shader(GL_FRAGMENT_SHADER, prepared.fragment.c_str(),
                             static_cast<GLint>(prepared.fragment.size()), &fragment_compiled);
    const auto attach = gl_entry<PFNGLATTACHSHADERPROC>("glAttachShader");
    attach(program, vertex);
    attach(program, fragment);
    // Attribute bindings take effect at the next link, so this must come before glLinkProgram.
    // Index 0 is where glRecti delivers its corners.
    if (!prepared.native)
        gl_entry<PFNGLBINDATTRIBLOCATIONPROC>("glBindAttribLocation")(program, 0, kPositionAttribute);
    // Linking is tried even after a failed compile; it then fails as well, and linked stays false.
    gl_entry<PFNGLLINKPROGRAMPROC>("glLinkProgram")(program);
    GLint linked = GL_FALSE;
    gl_entry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv")(program, GL_LINK_STATUS, &linked);
    check.built = vertex_compiled && fragment_compiled && linked == GL_TRUE;

    // Read even when the shader compiled, since a driver may leave warnings there. The mapping
    // goes along because, for a rewritten shader, the driver's positions refer to the text it was
    // given and not to the author's.
    check.messages = translate_driver_log(info_log(fragment, false), file, !fragment_compiled,
                                          &text, &prepared.mapping);
    // Looked at only after a failed build, so a driver that accepts the mark causes no message.
    if (!check.built && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        // A byte-order mark is no GLSL; Mesa calls it the end of the file, at 1:1, and reads
        // nothing after it (so a main the workbench adds is missing too). Say what it is
        // instead.
        const std::string at_start = file + ":1:1: ";
        std::vector<std::string> messages{
            at_start + "error: the file starts with a UTF-8 byte-order mark, which GLSL does not "
                       "allow; save it as UTF-8 without one"};
        // What the driver said at 1:1 is replaced by the message above; its messages about other
        // places follow in their old order.
        for (const std::string& message : check.messages)
            if (message.compare(0, at_start.size(), at_start) != 0) messages.push_back(message);
        check.messages = messages;
    } else if (fragment_compiled) {
        // The link log is left out when the fragment shader failed to compile, as the link failure
        // is then only a consequence of errors already listed.
        for (const std::string& line : explain_unwritten_varyings(
                 translate_driver_log(info_log(program, true), file, !linked), file, text))
            check.messages.push_back(line);
    }
    // Comes before the contract check, which asks for the size of each channel in order to warn
    // about those without an image.
    for (const std::string& line : load_channels(prepared, file)) check.messages.push_back(line);
    forget_dialect_inputs();
    // After a failed build 0 is passed, which limits the check to what the source text alone can
    // show.
    for (const std::string& line : contract_warnings(file, text, check.built ? program : 0))
        check.messages.push_back(line);

    // The shaders are still attached, so GL only marks them and frees them together with the
    // program. Their logs have been read by now.
    const auto delete_shader = gl_entry<PFNGLDELETESHADERPROC>("glDeleteShader");
    delete_shader(vertex);
    delete_shader(fragment);
    // Selecting a program that did not link is a GL error, so after a failed build the current
    // selection is left alone.
    if (check.built) gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(program);
    return check;
}

bool is_sampler_type(GLenum type) {
    // Decides only the wording in contract_warnings: an unknown uniform of a listed type is said
    // to read black, one of another type to stay 0. A new sampler type has to be added here by
    // hand.
    static const GLenum kSamplers[] = {
        GL_SAMPLER_1D, GL_SAMPLER_2D, GL_SAMPLER_3D, GL_SAMPLER_CUBE, GL_SAMPLER_1D_SHADOW,
        GL_SAMPLER_2D_SHADOW, GL_SAMPLER_1D_ARRAY, GL_SAMPLER_2D_ARRAY, GL_SAMPLER_1D_ARRAY_SHADOW,
        GL_SAMPLER_2D_ARRAY_SHADOW, GL_SAMPLER_CUBE_SHADOW, GL_SAMPLER_2D_RECT,
        GL_SAMPLER_2D_RECT_SHADOW, GL_SAMPLER_BUFFER, GL_SAMPLER_2D_MULTISAMPLE,
        GL_SAMPLER_2D_MULTISAMPLE_ARRAY, GL_SAMPLER_CUBE_MAP_ARRAY, GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW,
        GL_INT_SAMPLER_1D, GL_INT_SAMPLER_2D, GL_INT_SAMPLER_3D, GL_INT_SAMPLER_CUBE,
        GL_INT_SAMPLER_1D_ARRAY, GL_INT_SAMPLER_2D_ARRAY, GL_INT_SAMPLER_2D_RECT,
        GL_INT_SAMPLER_BUFFER, GL_INT_SAMPLER_2D_MULTISAMPLE, GL_INT_SAMPLER_2D_MULTISAMPLE_ARRAY,
        GL_INT_SAMPLER_CUBE_MAP_ARRAY, GL_UNSIGNED_INT_SAMPLER_1D, GL_UNSIGNED_INT_SAMPLER_2D,
        GL_UNSIGNED_INT_SAMPLER_3D, GL_UNSIGNED_INT_SAMPLER_CUBE, GL_UNSIGNED_INT_SAMPLER_1D_ARRAY,
        GL_UNSIGNED_INT_SAMPLER_2D_ARRAY, GL_UNSIGNED_INT_SAMPLER_2D_RECT,
        GL_UNSIGNED_INT_SAMPLER_BUFFER, GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE,
        GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE_ARRAY, GL_UNSIGNED_INT_SAMPLER_CUBE_MAP_ARRAY};
    for (GLenum sampler : kSamplers)
        if (type == sampler) return true;
    return false;
}

// Lists what the linker kept. A uniform that is declared but has no effect on the output may be
// missing, so no warning about it follows.
std::vector<ActiveUniform> active_uniforms(GLuint program) {
    std::vector<ActiveUniform> uniforms;
    GLint count = 0;
    gl_entry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv")(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char raw[256] = {0};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl_entry<PFNGLGETACTIVEUNIFORMPROC>("glGetActiveUniform")(
            program, static_cast<GLuint>(i), sizeof raw, &length, &size, &type, raw);
        // length does not count the terminating zero, so the name is exactly what GL wrote.
        std::string name(raw, static_cast<size_t>(length));
        // GL reports an array under the name of its first element: "weights[0]" with size 4
        // becomes "weights" with size 4, which can be compared with declared names.
        const size_t bracket = name.find('[');
        if (bracket != std::string::npos) name.resize(bracket);
        uniforms.push_back(ActiveUniform{name, type, size});
    }
    return uniforms;
}

std::vector<std::string> contract_warnings(const std::string& file, const std::string& source,
                                           GLuint program) {
    // With comments blanked, a commented-out declaration raises no warning.
    const std::string text = without_comments(source);
    std::vector<std::string> warnings;

    // Needs only the text, so it also works for a shader that did not build.
    for (const Declaration& d : declarations(text, "varying")) {
        for (const auto& n : d.names) {
            if ((n.first == "org" || n.first == "dir") && d.type != "vec3")
                warnings.push_back(position(file, text, n.second) + ": warning: varying '" +
                                   n.first + "' is declared " + d.type +
                                   ", but the vertex shader hands it over as vec3");
        }
    }
    // The remaining checks compare against active uniforms, which exist only in a linked program.
    if (!program) return warnings;

    const std::vector<Declaration> uniforms = declarations(text, "uniform");
    // Where name is declared as a uniform in the source, and with which type.
    auto declared = [&](const std::string& name, std::string* type) -> std::string {
        for (const Declaration& d : uniforms)
            for (const auto& n : d.names)
                if (n.first == name) {
                    *type = d.type;
                    // The first declaration of the name wins, and only here is *type written.
                    return position(file, text, n.second);
                }
        // With no declaration found the warning names just the file, and the caller's "another
        // type" stays in place.
        return file;
    };
    for (const ActiveUniform& uniform : active_uniforms(program)) {
        const std::string& name = uniform.name;
        const GLenum type = uniform.type;
        const GLint size = uniform.size;
        // Built-in state such as gl_ModelViewMatrix can appear among the active uniforms; GL
        // supplies it, so it is outside the contract.
        if (name.compare(0, 3, "gl_") == 0) continue;
        std::string declared_type = "another type";
        const std::string where = declared(name, &declared_type);
        // The workbench's own table is asked first; a name found there is never treated as another
        // tool's input.
        const UniformEntry* entry = find_uniform(name.c_str());
        const char* dialect_type = nullptr;
        GLenum dialect_gl_type = 0;
        int array_size = 1;
        // A shader may use fewer elements than are sent but not more: with an array_size of 4, an
        // active size of 2 passes and 5 draws the warning.
        if (!entry && is_dialect_input(name.c_str(), &dialect_type, &dialect_gl_type, &array_size)) {
            // Another tool's input: set with its home meaning, when of its home type.
            if (dialect_gl_type != type || size > array_size)
                warnings.push_back(where + ": warning: uniform '" + name + "' is declared " +
                                   declared_type + ", but the workbench sends " + dialect_type +
                                   ": it is never set");
            // Only one digit after "iChannel" is read, so "iChannel2" gives channel 2. Other
            // inputs keep -1 and skip both channel tests.
            int channel = -1, width = 0, height = 0;
            if (name.size() == 9 && name.compare(0, 8, "iChannel") == 0) channel = name[8] - '0';
            // width stays 0 when the channel has no image. A channel that channel_named reports is
            // not warned about, even with width 0.
            if (channel >= 0) channel_size(channel, &width, &height);
            if (channel >= 0 && width == 0 && !channel_named(channel))
                warnings.push_back(where + ": warning: '" + name + "' is sampled but has no "
                                   "image (give one with --channel " + name.substr(8) +
                                   "=IMAGE.png): it is black");
            // Without this, an input that is served would fall through and be reported as one the
            // workbench does not set.
            continue;
        }
        if (!entry && is_sampler_type(type)) {
            warnings.push_back(where + ": warning: sampler '" + name +
                               "' is not one the workbench gives an image: it reads black");
        } else if (!entry) {
            // Linking sets every uniform to zero, and nothing changes this one afterwards.
            warnings.push_back(where + ": warning: uniform '" + name +
                               "' is not one the workbench sets: it stays 0");
        } else if (entry->type != type || size != 1) {
            // GL rejects a glUniform call whose type does not fit the uniform, for example
            // glUniform1f on an int, and leaves the old value. That error is easy to miss while
            // drawing, hence the warning here.
            warnings.push_back(where + ": warning: uniform '" + name + "' is declared " +
                               declared_type + ", but the workbench sends " + entry->glsl_type +
                               ": it is never set");
        }
    }
    return warnings;
}
