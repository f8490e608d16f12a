// Shader program builder: reads the shader file, compiles it with its vertex shader, links
// and selects the program. A failed build still leaves its program in g_program, so the
// next reload deletes it like any other.
#include "render/shader_program.h"

#include "platform/file_watch.h"
#include "platform/gl_entry_points.h"
#include "platform/message_box.h"
#include "render/channels.h"
#include "render/shader_inputs.h"
#include "source/contract_check.h"
#include "source/driver_log.h"
#include "source/program_build.h"
#include "source/source_files.h"
#include "source/source_text.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static const size_t kMessageBufferSize = 2048;

// All mutable state of this file.
std::string g_shader_file = "shader.fs";
GLuint g_program = 0;
bool g_keep_last_good = false;
std::vector<BuildMessage> g_build_errors;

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

// The messages of a failed build for the error window, each with the source line it names
// and its column: those --check gives.
static std::vector<BuildMessage> window_messages(const std::vector<std::string>& lines,
                                                 const std::string& text) {
    std::vector<BuildMessage> messages;
    const std::vector<size_t> starts = line_starts(text);
    for (const std::string& line : lines) {
        BuildMessage message{line, "", 0};
        // "FILE:LINE:COLUMN: ..." or "FILE:LINE: ...": the line it names.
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

// Shows a failed build in the "shader_error" box, once: the compile log, or the link log of
// a shader that compiled but did not link. A shader of the workbench's own dialect shows the
// driver's log as it is; the box of another tool's source gives the author's own positions,
// as --check does.
static void show_build_failure(const ProgramBuild& build, const PreparedShader& prepared,
                               const std::string& text) {
    if (!build.fragment_compiled && !prepared.native) {
        std::string lines;
        for (const std::string& line : translate_driver_log(build.fragment_log, g_shader_file,
                                                            true, &text, &prepared.mapping))
            lines += line + "\n";
        show_shader_error("InfoLog:\n%s\n", lines.c_str());
        return;
    }
    const bool compile_failure = !build.fragment_compiled;
    if (!compile_failure && build.linked) return;
    if (!(compile_failure ? build.fragment_log_allocated : build.program_log_allocated)) {
        show_shader_error("Could not allocate InfoLog buffer.\n");
        return;
    }
    show_shader_error("InfoLog:\n%s\n\n",
                      (compile_failure ? build.fragment_log : build.program_log).c_str());
}

void build_shader_program() {
    // The whole of the shader file, read once; a file that cannot be read is reported and leaves
    // the fragment shader without source.
    GLint length = 0;
    char* source = read_shader_file(g_shader_file.c_str(), &length);
    // A save that the watch held still for this read may go on now.
    file_watch_release();
    const std::string text = source ? std::string(source, static_cast<size_t>(length)) : "";
    PreparedShader prepared;
    if (source) prepared = prepare_shader(text);
    else prepared.vertex = kVertexShaderSource;

    const ProgramBuild build = compile_and_link(prepared, source, length);
    free(source);  // GL keeps its own copy of the source
    bool use_new = true;
    if (!g_keep_last_good) {
        g_program = build.program;
        if (!build.built) show_build_failure(build, prepared, text);
    } else if (!build.built) {
        // Never a box: the messages go to the error window and, once, to the terminal; the
        // program that last built goes on drawing.
        g_build_errors = source ? window_messages(build_messages(g_shader_file, text, prepared, build), text)
                                : std::vector<BuildMessage>{BuildMessage{last_read_error(), "", 0}};
        if (source)
            for (const BuildMessage& message : g_build_errors)
                fprintf(stderr, "%s\n", message.text.c_str());
        gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(build.program);
        use_new = false;
    } else {
        if (!g_build_errors.empty()) fprintf(stderr, "%s: builds again\n", g_shader_file.c_str());
        g_build_errors.clear();
        gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(g_program);
        g_program = build.program;
    }
    gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(g_program);
    if (use_new) {
        list_dialect_inputs(g_program);
        for (const std::string& warning : load_channels(prepared, g_shader_file.c_str()))
            fprintf(stderr, "%s\n", warning.c_str());
    }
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

ShaderCheck check_shader_source(const std::string& file, const char* source, GLint size) {
    ShaderCheck check;
    const std::string text(source, static_cast<size_t>(size));
    const PreparedShader prepared = prepare_shader(text);
    const ProgramBuild build = compile_and_link(prepared, source, size);
    g_program = build.program;
    check.built = build.built;
    check.messages = build_messages(file, text, prepared, build);
    for (const std::string& line : load_channels(prepared, file)) check.messages.push_back(line);
    list_dialect_inputs(build.program);
    bool channel_given[kChannelCount];
    for (int n = 0; n < kChannelCount; ++n) {
        int width = 0, height = 0;
        channel_size(n, &width, &height);
        channel_given[n] = width > 0 || channel_named(n);
    }
    for (const std::string& line :
         contract_warnings(file, text, check.built ? build.program : 0, channel_given))
        check.messages.push_back(line);
    if (check.built) gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(build.program);
    return check;
}
