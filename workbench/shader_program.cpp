// Shader program builder: reads "shader.fs", compiles it with the fixed vertex shader, links
// and selects the program. A failed build still leaves its program in g_program, so the
// next reload deletes it like any other.
#include "workbench/shader_program.h"

#include "platform/gl_entry_points.h"
#include "platform/message_box.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

const char* const kVertexShaderSource =
    "varying vec3 org,dir;void main(){gl_Position=gl_Vertex;org=vec3(0,0,0);"
    "dir=normalize(-vec3(-gl_Vertex.x*1.333,-gl_Vertex.y,1));}";

static const char kShaderFileName[] = "shader.fs";
static const size_t kMessageBufferSize = 2048;

// All mutable state of this file.
GLuint g_program = 0;

void show_shader_error(const char* format, ...) {
    char message[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);  // cuts, never overruns
    va_end(args);
    show_message_box("shader_error", message);
}

// Gives the fragment shader the whole of "shader.fs" as its source. On any failure it
// reports it and leaves the shader without source.
static void load_fragment_source(GLuint shader) {
    FILE* file = fopen(kShaderFileName, "rb");
    if (!file) {
        perror(kShaderFileName);
        return;
    }
    // A size that GL's signed length cannot carry (or that ftell could not tell, as for a
    // directory) is a file we cannot read as a source.
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
    if (size < 0 || size > INT_MAX) {
        fclose(file);
        fprintf(stderr, "Could not read file: %s.\n", kShaderFileName);
        return;
    }
    // One byte more than the size keeps malloc(0) from looking like a failure.
    char* source = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
    if (!source) {
        fclose(file);
        fprintf(stderr, "Could not allocate read buffer.\n");
        return;
    }
    size_t read = 0;
    if (fseek(file, 0, SEEK_SET) == 0) read = fread(source, 1, static_cast<size_t>(size), file);
    fclose(file);
    if (read < static_cast<size_t>(size)) {
        free(source);
        fprintf(stderr, "Could not read file: %s.\n", kShaderFileName);
        return;
    }
    const GLint length = static_cast<GLint>(size);
    const GLchar* sources[] = {source};
    gl_entry<PFNGLSHADERSOURCEPROC>("glShaderSource")(shader, 1, sources, &length);
    free(source);  // GL keeps its own copy of the source
}

// Shows the compile log of a shader that failed to compile in the "shader_error" box.
static void report_compile_log(GLuint shader) {
    GLint log_length = 0;
    gl_entry<PFNGLGETSHADERIVPROC>("glGetShaderiv")(shader, GL_INFO_LOG_LENGTH, &log_length);
    const size_t capacity = log_length > 0 ? static_cast<size_t>(log_length) : 1;
    char* log = static_cast<char*>(malloc(capacity));
    if (!log) {
        show_shader_error("Could not allocate InfoLog buffer.\n");
        return;
    }
    log[0] = '\0';
    gl_entry<PFNGLGETSHADERINFOLOGPROC>("glGetShaderInfoLog")(
        shader, static_cast<GLsizei>(capacity), nullptr, log);
    show_shader_error("InfoLog:\n%s\n\n", log);
    free(log);
}

void build_shader_program() {
    g_program = gl_entry<PFNGLCREATEPROGRAMPROC>("glCreateProgram")();

    const auto create_shader = gl_entry<PFNGLCREATESHADERPROC>("glCreateShader");
    const auto compile_shader = gl_entry<PFNGLCOMPILESHADERPROC>("glCompileShader");
    const auto attach_shader = gl_entry<PFNGLATTACHSHADERPROC>("glAttachShader");

    const GLuint vertex_shader = create_shader(GL_VERTEX_SHADER);
    const GLchar* vertex_sources[] = {kVertexShaderSource};
    gl_entry<PFNGLSHADERSOURCEPROC>("glShaderSource")(vertex_shader, 1, vertex_sources, nullptr);
    compile_shader(vertex_shader);
    attach_shader(g_program, vertex_shader);

    const GLuint fragment_shader = create_shader(GL_FRAGMENT_SHADER);
    load_fragment_source(fragment_shader);
    compile_shader(fragment_shader);
    GLint compiled = GL_FALSE;
    gl_entry<PFNGLGETSHADERIVPROC>("glGetShaderiv")(fragment_shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) report_compile_log(fragment_shader);
    attach_shader(g_program, fragment_shader);

    gl_entry<PFNGLLINKPROGRAMPROC>("glLinkProgram")(g_program);
    gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(g_program);

    // Attached shaders are only flagged here; GL frees them with the program, so a reload
    // in every frame (a held R key) leaves nothing behind.
    const auto delete_shader = gl_entry<PFNGLDELETESHADERPROC>("glDeleteShader");
    delete_shader(vertex_shader);
    delete_shader(fragment_shader);
}

void reload_shader_program() {
    gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(0);
    gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(g_program);
    build_shader_program();
}
