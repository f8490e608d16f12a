// Raymarch pass. Uniform locations are looked up by name in every frame, so a program that
// a reload replaced is served in the very next upload without any bookkeeping.
#include "workbench/raymarch_pass.h"

#include "platform/gl_entry_points.h"
#include "platform/tick_counter.h"
#include "workbench/shader_program.h"

// All mutable state of this file.
int32_t start_tick = 0;

void draw_raymarch_pass(const ShaderParams& params) {
    const auto location = gl_entry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    const auto uniform1f = gl_entry<PFNGLUNIFORM1FPROC>("glUniform1f");
    const auto uniform1i = gl_entry<PFNGLUNIFORM1IPROC>("glUniform1i");
    const auto uniform2f = gl_entry<PFNGLUNIFORM2FPROC>("glUniform2f");
    const auto uniform3f = gl_entry<PFNGLUNIFORM3FPROC>("glUniform3f");

    // The time is read at the moment of its upload, as an unsigned count of milliseconds.
    const uint32_t time = shifted_time(get_tick_count(), params.t_offset, start_tick);
    uniform1f(location(g_program, "t"), static_cast<float>(static_cast<double>(time)));
    uniform1f(location(g_program, "r"), params.r);
    uniform1i(location(g_program, "beat"), params.beat);
    uniform1f(location(g_program, "step"), params.step);
    uniform3f(location(g_program, "camera_pos"), params.camera_pos[0], params.camera_pos[1],
              params.camera_pos[2]);
    uniform3f(location(g_program, "light"), params.light[0], params.light[1], params.light[2]);
    uniform1f(location(g_program, "ganma"), params.ganma);
    uniform1f(location(g_program, "_far"), params.far_);
    uniform2f(location(g_program, "resolution"), kResolutionWidth, kResolutionHeight);

    // Both matrix stacks are identity here, so the corners are clip-space positions.
    glRecti(1, 1, -1, -1);
}
