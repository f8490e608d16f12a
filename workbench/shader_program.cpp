// Shader program builder: reads "shader.fs", compiles it with the fixed vertex shader, links
// and selects the program. A failed build still leaves its program in g_program, so the
// next reload deletes it like any other.
#include "workbench/shader_program.h"

#include "platform/file_watch.h"
#include "platform/gl_entry_points.h"
#include "platform/message_box.h"
#include "platform/regular_file.h"
#include "workbench/channels.h"
#include "workbench/driver_log.h"
#include "workbench/shader_check.h"
#include "workbench/source_text.h"
#include "workbench/dialect.h"
#include "workbench/shader_inputs.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char* const kVertexShaderSource =
    "varying vec3 org,dir;void main(){gl_Position=gl_Vertex;org=vec3(0,0,0);"
    "dir=normalize(-vec3(-gl_Vertex.x*1.333,-gl_Vertex.y,1));}";

static const size_t kMessageBufferSize = 2048;

// All mutable state of this file.
std::string g_shader_file = "shader.fs";
GLuint g_program = 0;
bool g_keep_last_good = false;
std::vector<BuildMessage> g_build_errors;
static std::string g_read_error;  // what the last failed read of the file said

// What a message cut to the buffer ends with, after its last whole line.
static const char kCutMark[] = "... log cut\n";

void show_shader_error(const char* format, ...) {
    char message[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(message, sizeof message, format, args);  // never overruns
    va_end(args);
    if (length >= static_cast<int>(sizeof message)) {
        // Cut back to the end of the last line that leaves room for the mark, so the box
        // shows whole lines and says that more followed. A line that would lose more than
        // half the buffer is cut inside instead, at a character boundary.
        const size_t room = sizeof message - sizeof kCutMark;
        size_t end = room;
        while (end > room / 2 && message[end - 1] != '\n') --end;
        if (end == room / 2) {
            end = room - 1;
            while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
            message[end++] = '\n';
        }
        memcpy(message + end, kCutMark, sizeof kCutMark);
    }
    show_message_box("shader_error", message);
}

// Opens the shader file for reading, only when it is a regular file and without ever
// blocking. Returns null after reporting the failure on stderr.
static FILE* open_shader_file(const char* name) {
    bool not_regular = false;
    FILE* file = open_regular_file(name, &not_regular);
    if (!file) {
        // Kept before reporting: writing to stderr may change errno (a file or a pipe).
        const int error = errno;
        if (not_regular) fprintf(stderr, "Could not read file: %s.\n", name);
        else fprintf(stderr, "%s: %s\n", name, strerror(error));
        g_read_error = not_regular ? std::string("Could not read file: ") + name + "."
                                   : std::string(name) + ": " + strerror(error);
    }
    return file;
}

char* read_shader_file(const char* name, GLint* size_out) {
    FILE* file = open_shader_file(name);
    if (!file) return nullptr;
    // A size that GL's signed length cannot carry (or that ftell could not tell) is a file
    // we cannot read as a source.
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
    if (size < 0 || size > INT_MAX) {
        fclose(file);
        fprintf(stderr, "Could not read file: %s.\n", name);
        g_read_error = std::string("Could not read file: ") + name + ".";
        return nullptr;
    }
    // One byte more than the size keeps malloc(0) from looking like a failure.
    char* source = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
    if (!source) {
        fclose(file);
        fprintf(stderr, "Could not allocate read buffer.\n");
        g_read_error = "Could not allocate read buffer.";
        return nullptr;
    }
    size_t read = 0;
    if (fseek(file, 0, SEEK_SET) == 0) read = fread(source, 1, static_cast<size_t>(size), file);
    // A file with more in it than its size says (a /proc file says 0) is not what it seems,
    // and neither is one that grew while it was read: either way the source would be cut.
    char extra = 0;
    const bool longer = read == static_cast<size_t>(size) && fread(&extra, 1, 1, file) == 1;
    fclose(file);
    if (read < static_cast<size_t>(size) || longer) {
        free(source);
        fprintf(stderr, "Could not read file: %s.\n", name);
        g_read_error = std::string("Could not read file: ") + name + ".";
        return nullptr;
    }
    *size_out = static_cast<GLint>(size);
    return source;
}

// Shows the info log of a shader that failed to compile, or of a program that failed to
// link, in the "shader_error" box. The two differ only in the GL calls that give the log.
template <typename GetIv, typename GetLog>
static void report_info_log(GLuint object, GetIv get_iv, GetLog get_log) {
    GLint log_length = 0;
    get_iv(object, GL_INFO_LOG_LENGTH, &log_length);
    const size_t capacity = log_length > 0 ? static_cast<size_t>(log_length) : 1;
    char* log = static_cast<char*>(malloc(capacity));
    if (!log) {
        show_shader_error("Could not allocate InfoLog buffer.\n");
        return;
    }
    log[0] = '\0';
    get_log(object, static_cast<GLsizei>(capacity), nullptr, log);
    show_shader_error("InfoLog:\n%s\n\n", log);
    free(log);
}

// The messages of a failed build in compiler form, each with its source line, for the error
// window; the driver's log translated as --check translates it.
static std::vector<BuildMessage> build_messages(const std::string& log, const char* source,
                                                GLint length, const SourceMapping& mapping) {
    std::vector<BuildMessage> messages;
    if (!source) {
        messages.push_back(BuildMessage{g_read_error, "", 0});
        return messages;
    }
    const std::string text(source, static_cast<size_t>(length));
    const std::vector<size_t> starts = line_starts(text);
    for (const std::string& line : explain_unwritten_varyings(
             translate_driver_log(log, g_shader_file, true, &text, &mapping), g_shader_file.c_str(),
             text)) {
        BuildMessage message{line, "", 0};
        // "shader.fs:LINE:COLUMN: ..." or "shader.fs:LINE: ...": the line it names.
        const size_t at = g_shader_file.size() + 1;
        if (line.compare(0, at, g_shader_file + ":") == 0 && isdigit(static_cast<unsigned char>(line[at]))) {
            const int number = atoi(line.c_str() + at);
            const size_t after = line.find_first_not_of("0123456789", at);
            if (after != std::string::npos && line[after] == ':' &&
                isdigit(static_cast<unsigned char>(line[after + 1])))
                message.column = atoi(line.c_str() + after + 1);
            if (number >= 1 && static_cast<size_t>(number) <= starts.size()) {
                const size_t begin = starts[static_cast<size_t>(number) - 1];
                size_t finish = begin;
                while (finish < text.size() && !line_end_length(text, finish)) ++finish;
                message.source_line = text.substr(begin, finish - begin);
            }
        }
        messages.push_back(message);
    }
    return messages;
}

void build_shader_program() {
    // The whole of the shader file, read once; a file that cannot be read is reported and leaves
    // the fragment shader without source.
    GLint length = 0;
    char* source = read_shader_file(g_shader_file.c_str(), &length);
    // A save that the watch held still for this read may go on now.
    file_watch_release();
    PreparedShader prepared;
    if (source) prepared = prepare_shader(std::string(source, static_cast<size_t>(length)));
    else prepared.vertex = kVertexShaderSource;

    const GLuint program = gl_entry<PFNGLCREATEPROGRAMPROC>("glCreateProgram")();
    if (!g_keep_last_good) g_program = program;

    const auto create_shader = gl_entry<PFNGLCREATESHADERPROC>("glCreateShader");
    const auto shader_source = gl_entry<PFNGLSHADERSOURCEPROC>("glShaderSource");
    const auto compile_shader = gl_entry<PFNGLCOMPILESHADERPROC>("glCompileShader");
    const auto attach_shader = gl_entry<PFNGLATTACHSHADERPROC>("glAttachShader");

    const GLuint vertex_shader = create_shader(GL_VERTEX_SHADER);
    const GLchar* vertex_sources[] = {prepared.vertex.c_str()};
    shader_source(vertex_shader, 1, vertex_sources, nullptr);
    compile_shader(vertex_shader);
    attach_shader(program, vertex_shader);

    const GLuint fragment_shader = create_shader(GL_FRAGMENT_SHADER);
    if (source) {
        // A shader of the workbench's own dialect goes to GL byte for byte as the file has it.
        const GLchar* fragment_sources[] = {prepared.native ? source : prepared.fragment.c_str()};
        const GLint fragment_length =
            prepared.native ? length : static_cast<GLint>(prepared.fragment.size());
        shader_source(fragment_shader, 1, fragment_sources, &fragment_length);
    }
    compile_shader(fragment_shader);
    GLint compiled = GL_FALSE;
    gl_entry<PFNGLGETSHADERIVPROC>("glGetShaderiv")(fragment_shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled && !g_keep_last_good && !prepared.native) {
        // The driver's positions are in the text the workbench made of another tool's
        // source; the box gives the author's own, as --check does.
        std::string lines;
        const std::string text(source, static_cast<size_t>(length));
        for (const std::string& line : translate_driver_log(info_log(fragment_shader, false),
                                                            g_shader_file, true, &text,
                                                            &prepared.mapping))
            lines += line + "\n";
        show_shader_error("InfoLog:\n%s\n", lines.c_str());
    } else if (!compiled && !g_keep_last_good) {
        report_info_log(fragment_shader, gl_entry<PFNGLGETSHADERIVPROC>("glGetShaderiv"),
                        gl_entry<PFNGLGETSHADERINFOLOGPROC>("glGetShaderInfoLog"));
    }
    attach_shader(program, fragment_shader);

    // A generated vertex shader reads its position where glRecti puts it.
    if (!prepared.native)
        gl_entry<PFNGLBINDATTRIBLOCATIONPROC>("glBindAttribLocation")(program, 0,
                                                                      kPositionAttribute);
    gl_entry<PFNGLLINKPROGRAMPROC>("glLinkProgram")(program);
    // A shader that compiles but does not link (a function declared and never defined, no
    // main, a varying the vertex shader never writes) would otherwise leave a blank window
    // without a word. One box per failed build: a compile failure has had its box already.
    GLint linked = GL_FALSE;
    gl_entry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv")(program, GL_LINK_STATUS, &linked);
    if (compiled && !linked && !g_keep_last_good) {
        report_info_log(program, gl_entry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv"),
                        gl_entry<PFNGLGETPROGRAMINFOLOGPROC>("glGetProgramInfoLog"));
    }

    bool use_new = true;
    if (g_keep_last_good) {
        // Never a box: the messages go to the error window and, once, to the terminal; the
        // program that last built goes on drawing.
        if (!source || !compiled || !linked) {
            const std::string log = !source ? "" : !compiled ? info_log(fragment_shader, false)
                                                             : info_log(program, true);
            g_build_errors = build_messages(log, source, length, prepared.mapping);
            if (source)
                for (const BuildMessage& message : g_build_errors)
                    fprintf(stderr, "%s\n", message.text.c_str());
            gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
            use_new = false;
        } else {
            if (!g_build_errors.empty()) fprintf(stderr, "%s: builds again\n", g_shader_file.c_str());
            g_build_errors.clear();
            gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(g_program);
            g_program = program;
        }
    }
    free(source);  // GL keeps its own copy of the source
    gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(g_program);
    if (use_new) {
        forget_dialect_inputs();
        for (const std::string& warning : load_channels(prepared, g_shader_file.c_str()))
            fprintf(stderr, "%s\n", warning.c_str());
    }

    // Attached shaders are only flagged here; GL frees them with the program, so a reload
    // in every frame (a held R key) leaves nothing behind.
    const auto delete_shader = gl_entry<PFNGLDELETESHADERPROC>("glDeleteShader");
    delete_shader(vertex_shader);
    delete_shader(fragment_shader);
}

void reload_shader_program() {
    // Keeping the last good program, the build itself replaces it only once a new one links.
    if (g_keep_last_good) {
        build_shader_program();
        return;
    }
    gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(0);
    gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(g_program);
    build_shader_program();
}
