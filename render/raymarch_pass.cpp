// Raymarch pass: the window's frame of the shader, with its time read as it is drawn.
#include "render/raymarch_pass.h"

#include "platform/gl_entry_points.h"
#include "render/shader_program.h"
#include "render/frame_time.h"
#include "render/frame_cover.h"
#include "render/kept_image.h"
#include "render/own_uniforms.h"
#include "render/passes.h"
#include "render/uniform_upload.h"
#include "render/window_image.h"

void upload_uniforms(const ShaderParams& params, const FrameInputs& inputs) {
    upload_contract_uniforms(g_program, params, inputs);
    upload_dialect_inputs(inputs);
}

void draw_raymarch_pass(const ShaderParams& params) {
    // Before any program has built (under --watch, whose failed builds keep none), the clear
    // colour stays.
    if (g_keep_last_good && g_program == 0) return;
    // The time is read at the moment of its upload, as a count of milliseconds.
    FrameInputs& inputs = g_frame_inputs;
    const float now = static_cast<float>(shader_time_ms(params));
    // At a scale, in bands or refining while held: the image is drawn apart and shown.
    if (window_image_wanted()) {
        draw_window_image(params, inputs, now);
        return;
    }
    inputs.delta_seconds = inputs.frame > 0 ? (now - inputs.time_ms) / 1000.0f : 0.0f;
    inputs.time_ms = now;
    // While time is held no buffer pass advances: the buffers keep their frame until a step
    // moves the time. But a progressive image (Fragmentarium's, counting its samples by
    // subframe) goes on refining, as the held image does, up to its limit.
    const bool advance = !multipass() || passes_advance(params, inputs);
    begin_whole_draw();
    if (image_may_be_kept()) {
        upload_uniforms(params, inputs);
        upload_own_uniforms(g_program);
        draw_keeping_image();
    } else {
        draw_frame(params, inputs, advance);
        ++g_image_draws;
    }
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    end_whole_draw(multipass() ? passes_frame_rows() : viewport[3]);
    if (advance) ++inputs.frame;
}

void draw_frame(const ShaderParams& params, const FrameInputs& inputs, bool advance) {
    if (multipass()) {
        draw_passes(params, inputs, advance);
        return;
    }
    upload_uniforms(params, inputs);
    upload_own_uniforms(g_program);
    // Both matrix stacks are identity here, so the corners are clip-space positions.
    draw_cover_rectangle(g_program);
}
