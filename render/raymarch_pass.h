// The raymarch pass: uploads the nine uniforms into the current program and draws one
// rectangle over the whole viewport, so the fragment shader runs once for every pixel (for a
// shader of several passes, each pass in turn).
#pragma once

#include "render/shader_inputs.h"
#include "source/shader_params.h"

// The colour each frame starts from, in the window and in a headless render alike.
const float kClearColour[4] = {0.45f, 0.55f, 0.60f, 1.00f};

// Uploads the nine uniforms into the program in use (looked up in g_program), in the order
// of the contract, with inputs.time_ms as "t" and inputs.resolution as "resolution" (the
// window always gives its initial size; a headless render the size of its image), then the
// inputs of other dialects that the program has.
void upload_uniforms(const ShaderParams& params, const FrameInputs& inputs);

// Uploads with g_frame_inputs (its time read now) and draws, or shows again the image kept
// when nothing the shader reads has changed (render/kept_image.h); counts the frame.
void draw_raymarch_pass(const ShaderParams& params);

// Draws one frame with these inputs into the framebuffer bound now, in the window and in the
// headless modes alike: the shader's rectangle, or every pass of a set (its buffer passes
// only when advance is set).
void draw_frame(const ShaderParams& params, const FrameInputs& inputs, bool advance);
