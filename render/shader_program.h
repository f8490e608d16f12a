// The shader program built from the fixed vertex shader and the user's "shader.fs", for the
// window and for the headless modes.
#pragma once

#include "source/includes.h"  // Required for: g_include_dirs

#include <GL/gl.h>

#include <string>
#include <vector>

// The file the workbench builds: "shader.fs" in the working directory unless the command
// line names another.
extern std::string g_shader_file;

// Every file the last build read (the shader file, its pass files and includes), for the watch.
extern std::vector<std::string> g_watched_files;

// The most recently built program, whether or not its build succeeded; 0 before the first.
extern GLuint g_program;

// Builds a new program from the vertex shader and "shader.fs", stores it in g_program and
// selects it. File problems go to stderr; a compile log, or the link log of a shader that
// compiled but did not link, goes to the "shader_error" box (at most one box per build).
void build_shader_program();

// With g_keep_last_good set (the workbench under --watch), a build never opens a box and never
// leaves the workbench without a program that built: a failed build's messages go to
// g_build_errors and once to stderr ("FILE:LINE:COLUMN: error: text"), the program that last
// built stays in g_program and in use (0 when none has yet), and the next good build says
// "shader.fs: builds again" and clears them.
extern bool g_keep_last_good;

// With g_shifted_builds set (renders in tiles or samples), the program drawn (a single pass's,
// or a set's shown pass) is built again with its pixels shifted and replaces the one built
// from the text as it stands, whose messages are the build's; set before the build.
extern bool g_shifted_builds;

// The window's single-pass program (g_program) built again with its pixels shifted, built
// on the first call after each build and kept until the next; 0 (said once on stderr) when it
// does not build so, or when the window draws a set of passes.
GLuint window_shifted_program();

// Forgets that variant without deleting it: a new context begins, and it went with the old.
void forget_window_shifted_program();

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

// The result of checking a source: whether it built and every message in compiler form
// ("FILE:LINE:COLUMN: error: text" and the like).
struct ShaderCheck {
    bool built = false;
    std::vector<std::string> messages;
};

// Builds a program from source (size bytes, named file in the messages) on the current
// context, as --check and --render do: the driver's compile and link messages come first,
// then the channels' and the contract's warnings. The program is left in g_program, and
// selected when it built.
ShaderCheck check_shader_source(const std::string& file, const char* source, GLint size);
