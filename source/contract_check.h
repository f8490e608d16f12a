// Where a fragment shader and the workbench's contract of uniforms and varyings disagree:
// warnings in compiler form, for --check and --render.
#pragma once

#include <GL/gl.h>

#include <string>
#include <vector>

// An active uniform of a linked program: its name (without "[0]"), GL type and array size.
struct ActiveUniform {
    std::string name;
    GLenum type;
    GLint size;
};
std::vector<ActiveUniform> active_uniforms(GLuint program);

// True for every GL sampler type (of any dimension, shadow, array, integer or buffer).
bool is_sampler_type(GLenum type);

// Asks contract_warnings to name the sound inputs (--check does; renders and the window do not).
void name_sound_inputs(bool named);

// The contract warnings, for source and, when program is not 0, its active uniforms;
// channel_given says which of Shadertoy's four channels have an image (or were named one),
// and channel_sounds, when given, what sound each reads ("" none, "the microphone", a file).
// Every sound input the program reads is named in a note, when name_sound_inputs asks for it.
std::vector<std::string> contract_warnings(const std::string& file, const std::string& source,
                                           GLuint program, const bool channel_given[4],
                                           const std::string* channel_sounds = nullptr);
