// Raymarch pass. Uniform locations are looked up by name in every frame, so a program that
// a reload replaced is served in the very next upload without any bookkeeping.
#include "render/raymarch_pass.h"

#include "platform/gl_entry_points.h"
#include "render/shader_program.h"
#include "render/frame_time.h"
#include "source/uniform_contract.h"

void upload_uniforms(const ShaderParams& params, const FrameInputs& inputs) {
    const auto location = gl_entry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    const auto uniform1f = gl_entry<PFNGLUNIFORM1FPROC>("glUniform1f");
    const auto uniform1i = gl_entry<PFNGLUNIFORM1IPROC>("glUniform1i");
    const auto uniform2f = gl_entry<PFNGLUNIFORM2FPROC>("glUniform2f");
    const auto uniform3f = gl_entry<PFNGLUNIFORM3FPROC>("glUniform3f");
    ShaderParams values = params;  // the table hands out fields of a block it may change

    for (const UniformEntry& entry : kUniformContract) {
        const GLint at = location(g_program, entry.name);
        if (entry.source == UniformSource::time) {
            uniform1f(at, inputs.time_ms);
        } else if (entry.source == UniformSource::resolution) {
            uniform2f(at, inputs.resolution[0], inputs.resolution[1]);
        } else if (entry.type == GL_INT) {
            uniform1i(at, *static_cast<const int32_t*>(entry.field(values)));
        } else {
            const float* v = static_cast<const float*>(entry.field(values));
            if (entry.components == 3) uniform3f(at, v[0], v[1], v[2]);
            else uniform1f(at, v[0]);
        }
    }
    upload_dialect_inputs(inputs);
}

void draw_raymarch_pass(const ShaderParams& params) {
    // Before any program has built (under --watch, whose failed builds keep none), the clear
    // colour stays.
    if (g_keep_last_good && g_program == 0) return;
    // The time is read at the moment of its upload, as a count of milliseconds.
    FrameInputs& inputs = g_frame_inputs;
    const float now = static_cast<float>(shader_time_ms(params));
    inputs.delta_seconds = inputs.frame > 0 ? (now - inputs.time_ms) / 1000.0f : 0.0f;
    inputs.time_ms = now;
    upload_uniforms(params, inputs);
    ++inputs.frame;

    // Both matrix stacks are identity here, so the corners are clip-space positions.
    glRecti(1, 1, -1, -1);
}
