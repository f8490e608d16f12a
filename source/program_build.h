// The one compile-and-link: a prepared fragment shader and its vertex shader into a program,
// with the driver's logs. Nothing is shown and no global is touched: the window, --check and
// --render decide what to make of the result.
#pragma once

#include "source/dialect.h"

#include <GL/gl.h>

#include <string>
#include <vector>

struct ProgramBuild {
    GLuint program = 0;  // made whether or not it built; the caller deletes it
    bool vertex_compiled = false, fragment_compiled = false, linked = false;
    bool built = false;  // all three
    std::string fragment_log, program_log;  // the driver's own text, "" when none
    std::string vertex_log;                 // of the vertex shader, "" when none
    bool fragment_log_allocated = true, program_log_allocated = true;  // false: no buffer for it
};

// Programs linked in this process so far: a program name GL gives again after a rebuild is
// another program.
extern long long g_programs_linked;

// Compiles prepared (whose fragment text is source itself, length bytes, when native; no
// fragment source at all when source is null) and links it on the current context.
ProgramBuild compile_and_link(const PreparedShader& prepared, const char* source, GLint length);

// The build's messages in compiler form ("FILE:LINE:COLUMN: error: text"), at the author's
// positions in text (the source prepared was made from): the fragment shader's log, or the
// program's when the fragment shader compiled, with the unwritten varyings explained. A
// byte-order mark that broke the build is named as such.
std::vector<std::string> build_messages(const std::string& file, const std::string& text,
                                        const PreparedShader& prepared, const ProgramBuild& build);

// Puts a pass's own vertex shader (text, read from file) in place of prepared's: its own
// "#version" line, or else the fragment shader's, first; then orvalis_vertex_position (the
// rectangle's corner, as gl_Vertex or the generated shaders' attribute gives it), the
// host's prelude, the author's text from its first line on, and the epilogue. Annotations in
// the text (a slider after a uniform) are taken out and added to prepared's.
void use_pass_vertex(const std::string& text, const std::string& prelude,
                     const std::string& epilogue, PreparedShader* prepared);

// The messages of a pass's own vertex shader (text, read from file, put in place by
// use_pass_vertex with that epilogue) in compiler form, at the author's positions; none when
// it compiled without a word. A name the epilogue's main sets ("NAME=") before it calls the
// author's is given by the host: the driver's word that it is used uninitialized is left out.
std::vector<std::string> vertex_messages(const std::string& file, const std::string& text,
                                         const std::string& epilogue,
                                         const PreparedShader& prepared, const ProgramBuild& build);

// The info log of a shader (or, with program true, of a program), "" when none.
std::string info_log(GLuint object, bool program);

// The driver's link messages about a varying the vertex shader does not write, named at the
// varying's declaration in source and with what the workbench gives instead; other messages
// as they are.
std::vector<std::string> explain_unwritten_varyings(const std::vector<std::string>& messages,
                                                    const std::string& file,
                                                    const std::string& source);
