// The shader program built from the fixed vertex shader and the user's "shader.fs".
#pragma once

#include <GL/gl.h>

#include <string>
#include <vector>

// The fixed vertex shader: passes clip-space vertices through and hands every fragment a ray
// origin (org) and an unnormalised ray direction (dir) looking down -z.
extern const char* const kVertexShaderSource;

// The file the workbench builds: "shader.fs" in the working directory unless the command
// line names another.
extern std::string g_shader_file;

// The most recently built program, whether or not its build succeeded; 0 before the first.
extern GLuint g_program;

// Builds a new program from the vertex shader and "shader.fs", stores it in g_program and
// selects it. File problems go to stderr; a compile log, or the link log of a shader that
// compiled but did not link, goes to the "shader_error" box (at most one box per build).
void build_shader_program();

// Reads the named shader file whole, without ever blocking (only a regular file is read).
// Returns a malloc'd buffer of *size bytes for the caller to free, or null after writing the
// failure to stderr as the workbench reports it ("NAME: <system error>", "Could not read file:
// NAME.", "Could not allocate read buffer.").
char* read_shader_file(const char* name, GLint* size);

// With g_keep_last_good set (the workbench under --watch), a build never opens a box and never
// leaves the workbench without a program that built: a failed build's messages go to
// g_build_errors and once to stderr ("FILE:LINE:COLUMN: error: text"), the program that last
// built stays in g_program and in use (0 when none has yet), and the next good build says
// "shader.fs: builds again" and clears them.
extern bool g_keep_last_good;

// A message of a failed build with the source line it names ("" when none) and its column
// (0 when not known).
struct BuildMessage {
    std::string text;
    std::string source_line;
    int column;
};
extern std::vector<BuildMessage> g_build_errors;

// Deselects and deletes the current program, then builds a new one from "shader.fs".
void reload_shader_program();

// Formats a message (at most 2047 characters; a longer one is cut after its last whole line
// that fits and ends with "... log cut") and shows it in the modal "shader_error" box.
void show_shader_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
