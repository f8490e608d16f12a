// Checking a fragment shader the way an editor or CI wants it: built with the fixed vertex
// shader, every driver message as a compiler-style line, and warnings where the shader and
// the workbench's contract of uniforms and varyings disagree.
#pragma once

#include <GL/gl.h>

#include <string>
#include <vector>

struct ShaderCheck {
    bool built = false;                 // compiled and linked
    std::vector<std::string> messages;  // "FILE:LINE:COLUMN: error: text" and the like
};

// Builds a program from the fixed vertex shader and source (size bytes, named file in the
// messages) on the current context. The driver's compile and link messages come first, then
// the contract warnings. The program is left in g_program, and selected when it built.
ShaderCheck check_shader_source(const std::string& file, const char* source, GLint size);

// An active uniform of a linked program: its name (without "[0]"), GL type and array size.
struct ActiveUniform {
    std::string name;
    GLenum type;
    GLint size;
};
std::vector<ActiveUniform> active_uniforms(GLuint program);

// True for every GL sampler type (of any dimension, shadow, array, integer or buffer).
bool is_sampler_type(GLenum type);

// The info log of a shader (or, with program true, of a program), "" when none.
std::string info_log(GLuint object, bool program);

// The contract warnings alone, for source and, when program is not 0, its active uniforms.
std::vector<std::string> contract_warnings(const std::string& file, const std::string& source,
                                           GLuint program);

// The driver's link messages about a varying the vertex shader does not write, named at the
// varying's declaration in source and with what the workbench gives instead; other messages
// as they are.
std::vector<std::string> explain_unwritten_varyings(const std::vector<std::string>& messages,
                                                    const std::string& file,
                                                    const std::string& source);
