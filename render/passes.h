// The passes of a multi-pass shader as the frame draws them: each pass's program, the
// locations found when it was built, and what each of its samplers reads (a buffer, an image
// texture, or nothing), with the filter and wrap of that input. A shader of one pass has none
// of this: the frame draws g_program alone, as always.
#pragma once

#include "render/shader_inputs.h"
#include "source/pass_set.h"
#include "source/shader_params.h"

#include <GL/gl.h>

#include <string>
#include <vector>

struct DrawnInput {
    PassInput source;
    GLint location = -1;   // of its sampler in the pass's program
    GLuint image = 0;      // its image texture (0: a buffer, or nothing)
    GLenum target = GL_TEXTURE_2D;  // of the image: GL_TEXTURE_3D for a volume
    int width = 0, height = 0, depth = 1;  // of the image
    GLuint sampler = 0;    // the sampler object with its filter and wrap
    int video = -1;        // the open video it shows (render/video_channels.h), or -1
    int audio = -1;        // the open sound it shows (render/audio_channels.h), or -1
    int sound = -1;        // the open form of sound it shows (render/sound_forms.h), or -1
    GLint size_location = -1;  // of "orvalis_size_SAMPLER", its size as a vec2, where declared
};

struct DrawnPass {
    std::string name;
    int target = -1;  // the buffer it draws into; -1: the screen (or Cube A's faces)
    bool cube = false;  // Cube A: draws the cube buffer's six faces
    GLint face_location = -1;  // of its face's turn
    std::string width, height;  // its buffer's size as expressions; "" for the image's
    bool persistent = true;     // its buffer keeps its last frame
    bool float_buffer = true;   // its buffer holds floats
    bool accumulates = false;   // its buffer accumulates frames (Fragmentarium's #buffer)
    GLuint program = 0;
    InputList inputs;
    GLint channel_resolution = -1;
    std::vector<DrawnInput> samplers;
};

// Makes a pass ready to draw from its built program: its inputs listed, its images loaded
// (a warning, "WHERE: warning: ...", for each that cannot be), its sampler objects made.
DrawnPass make_drawn_pass(const PassSource& source, GLuint program,
                          std::vector<std::string>* warnings);

// Deletes what a pass owns but its program: its images and sampler objects.
void release_pass_inputs(DrawnPass* pass);

// Puts a set of passes in place of the current one (whose programs, images and samplers are
// deleted, but for the program named keep), and makes the buffers it draws into at the size
// given: kept when the new set draws into the same buffers, else zero. The last pass is the
// one shown. An empty set returns to the single pass. False when the buffers cannot be made.
bool install_passes(std::vector<DrawnPass> passes, GLuint keep, int width, int height);

// True when a multi-pass set is in place.
bool multipass();

// True when a pass of the set in place reads the size it is drawn at.
bool passes_read_size();

// True when the set in place reads the date.
bool passes_read_date();

// Draws one frame of the set in place into the framebuffer bound now: each buffer pass (when
// advance is set; else the buffers keep their last frame) and then the last pass on the
// framebuffer, its buffer shown when it draws into one. The buffers follow the size of
// inputs, zeroed when it changes.
void draw_passes(const ShaderParams& params, const FrameInputs& inputs, bool advance);

// A frame of the set drawn in parts, over several of the window's frames when it is heavy.
// begin_passes_frame does what a frame does before its first pass (the buffers' size, the
// zeroing of those that do not persist, the accumulation's start) and takes the frame's
// inputs and the framebuffer bound now with its viewport, for the shown pass. The frame's
// rows are every pass's in turn (a buffer's rows, a cube's six faces, the viewport's for the
// shown pass; none for a pass not drawn this frame). draw_passes_rows draws the next of them
// with those inputs, scissored, each buffer becoming its last frame with its last row; true
// once the frame is whole (the shown pass's buffer then shown). draw_passes is one of each.
// False from begin_passes_frame when the buffers cannot be made.
bool begin_passes_frame(const ShaderParams& params, const FrameInputs& inputs, bool advance);
bool draw_passes_rows(int first_row, int count);
// The rows of the frame begun last, and how many of them from first_row are in the same
// pass (or cube face): a part never spans two.
int passes_frame_rows();
int passes_rows_in_part(int first_row);
// False once the frame begun is whole, or was given up: the set was replaced or restarted.
bool passes_frame_active();

// Whether a frame with these inputs advances the buffers: always while time runs; while it
// is held, the first frame (the frame counter at 0), a frame whose time a step moved, and a
// progressive image's frames (passes_refine) short of their limit or after a change, so that
// the buffers keep their frame otherwise. Asked once for each frame begun.
bool passes_advance(const ShaderParams& params, const FrameInputs& inputs);

// Frames accumulated in the set's accumulating buffer since it was last zeroed (what
// Fragmentarium's subframe is given): a change of an own uniform (a control, a camera), of
// the workbench's parameters, of the size drawn or a rebuild zeroes it, and of the time when
// the pass reads subframe and the time both; a pass that reads subframe stops drawing at
// g_accumulation_limit frames, its image then final.
int passes_subframe();
// The frames an accumulating buffer takes: the held image's samples (g_held_samples, which
// the window gives here too), 256 unless --held-samples says otherwise.
const int kDefaultAccumulationLimit = 256;
extern int g_accumulation_limit;
// True when the set in place refines a progressive image: an accumulating pass reads
// subframe (a simulation in its buffer does not).
bool passes_refine();
// True while that image is short of its limit: more frames refine it.
bool passes_refining();
// Zeroes the buffers: the next frame starts from nothing, as at start-up.
void restart_passes();

// True when the set in place keeps state from frame to frame: a pass reads a buffer that no
// earlier pass of the frame has drawn (its own, or a later pass's), so a frame depends on
// the frames before it. A set whose passes read only what was drawn earlier in the same
// frame draws any frame from its inputs alone.
bool passes_keep_state();

// True when the set's shown pass draws into a buffer of its own (it reads its last frame),
// which is then shown: its image is drawn once a frame, whole, never in parts or samples.
bool shown_pass_has_a_buffer();

// How the buffers of the set in place came to hold what they hold: drawn from zero by the
// frames first_frame to last_frame (the frame counter's values), the first at first_ms and
// the last at last_ms; last_advanced false when the last frame drawn left them as they were
// (time held). started false before any frame has drawn into them since they were zero.
struct PassesHistory {
    bool started = false;
    long long first_frame = 0, last_frame = 0;
    double first_ms = 0.0, last_ms = 0.0;
    bool last_advanced = false;
};
PassesHistory passes_history();
