// The window's image drawn apart from the window, for three reasons, and shown filtered to
// it: drawn at a scale of the window's pixels (for a shader that reads the size it is drawn
// at; the workbench's own kind gets the window's pixels, as its "resolution" is fixed);
// drawn in bands over several of the window's frames when the shader is too heavy for the UI
// to wait on (render/window_pacing.h), the last whole image shown meanwhile; and, while time
// is held, drawn again and again at sample points spread over each pixel and averaged, so a
// still image keeps improving until a limit of samples (not a set of passes: its buffers
// carry one frame into the next). Every band of one image is drawn with the same inputs,
// uploaded once when the image begins (a set's passes in turn, each pass's bands before the
// next pass), so an image in bands is the image one draw gives. Otherwise the window's
// shader is drawn straight to the window, as ever.
#pragma once

#include "render/shader_inputs.h"
#include "render/window_pacing.h"
#include "source/shader_params.h"

// The scales the image may be drawn at, of the window's pixels.
const int kWindowScaleCount = 4;
const float kWindowScales[kWindowScaleCount] = {0.25f, 0.5f, 1.0f, 2.0f};
extern float g_window_scale;  // 1 unless asked for
// True when the shader (a pass of a set) reads the size it is drawn at: the scale applies.
bool window_scale_applies();

// Samples averaged while time is held (1: none).
const int kDefaultHeldSamples = 256;
const int kMaxHeldSamples = 65536;
extern int g_held_samples;

// When the window's image is drawn in bands (render/window_pacing.h; the command line's
// --tiles), of at most max_rows rows when that is above 0. Until the window's loop sets it
// (from the command line: heavy by default), never: a frame drawn outside the loop is whole.
void set_window_bands(BandsWhen when, int max_rows = 0);

// True when this frame's image is drawn apart from the window: at a scale, in bands, or as
// samples while time is held.
bool window_image_wanted();

// Draws what this frame's budget allows of the images in progress and shows the latest whole
// one (or the samples' average) in the viewport. inputs are the window's: a new image takes
// its time (now, in milliseconds) and counts the frame.
void draw_window_image(const ShaderParams& params, FrameInputs& inputs, float now);

// Around a draw straight to the window, so that a shader that became heavy is noticed:
// rows is the viewport's height.
void begin_whole_draw();
void end_whole_draw(int rows);

// For the panel: whether the window draws in bands, the shader's own rate then (images a
// second) and the bands of the last image; the samples averaged while time is held.
bool window_in_bands();
double window_shader_rate();
int window_bands_per_image();
// The draws of the last whole image, in seconds (its bands' sum; the benchmarks weigh it).
double window_image_draw_seconds();
bool window_refining();
int window_samples();

// True when more is to be drawn with nothing changing: an image in bands not yet whole, or
// samples short of the limit. The loop does not rest then.
bool window_image_busy();

// Forgets the images without deleting them: a new context begins.
void forget_window_image();
