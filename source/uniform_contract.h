// The contract between the workbench and a fragment shader: the nine uniforms it sets, under
// these names and GLSL types, in the order they are uploaded. The raymarch pass uploads from
// this table; the headless check and render read it too. The defaults are ShaderParams{}.
#pragma once

#include "source/shader_params.h"

#include <GL/gl.h>
#include <GL/glext.h>  // Required for: GL_FLOAT_VEC2, GL_FLOAT_VEC3

enum class UniformSource {
    time,        // the time value, milliseconds
    param,       // a field of ShaderParams
    resolution,  // always the window's initial size
};

struct UniformEntry {
    const char* name;       // as the shader declares it
    const char* glsl_type;  // as the shader declares it
    GLenum type;            // as glGetActiveUniform reports it
    int components;         // 1 to 3
    UniformSource source;
    // The field the value comes from (float* or int32_t*, as the type says); param only.
    void* (*field)(ShaderParams& params);
};

const int kUniformCount = 9;
extern const UniformEntry kUniformContract[kUniformCount];

// The entry for name, or nullptr when the workbench sets no uniform of that name.
const UniformEntry* find_uniform(const char* name);
