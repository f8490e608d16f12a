// The window's image apart from the window: three images of the drawn size (the one being
// drawn, the last whole one, and the average of the samples while time is held), the image
// in progress with the inputs it was begun with, and the pacing that decides the bands.
#include "render/window_image.h"

#include "platform/gl_entry_points.h"
#include "platform/local_date.h"
#include "render/frame_cover.h"
#include "render/frame_time.h"
#include "render/image_target.h"
#include "render/kept_image.h"
#include "render/own_uniforms.h"
#include "render/passes.h"
#include "render/shader_program.h"
#include "render/uniform_mirror.h"
#include "render/uniform_upload.h"
#include "render/window_pacing.h"
#include "source/program_build.h"

#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

using Clock = std::chrono::steady_clock;

// The image being drawn: the inputs it was begun with, how far it is, and what it is of.
struct ImageInProgress {
    bool active = false;
    FrameInputs inputs;
    int rows = 0;              // of the image: its height, or a set's rows of every pass
    int rows_done = 0;
    int bands = 0;
    double seconds = 0.0;      // its draws so far
    int sample = -1;           // its index among the held time's samples, or -1
    GLuint program = 0;        // the program and link it was begun with
    long long links = 0;
    std::vector<double> key;   // the held inputs it is a sample of
};

// All mutable state of this file.
float g_window_scale = 1.0f;
int g_held_samples = kDefaultHeldSamples;
// Never in bands until the window's loop says.
static WindowPacing never_in_bands() {
    WindowPacing pacing;
    pacing.when = BandsWhen::never;
    return pacing;
}
static WindowPacing g_pacing = never_in_bands();
static ImageTarget g_drawing, g_shown, g_average;
// The image shown, filtered to the window's size once for the frames that show it (a copy of
// the same size costs a software rasteriser far less than a filtered one each frame).
static ImageTarget g_fitted;
static GLuint g_fitted_from = 0;         // the texture it was made from
static long long g_fitted_version = -1;  // of g_shown_version
static long long g_shown_version = 0;    // moves on whenever what is shown may have changed
static bool g_have_shown = false;
static bool g_show_average = false;
static ImageInProgress g_image;
static int g_samples = 0;              // averaged into g_average, of g_key
static std::vector<double> g_key;      // the held inputs now
static std::vector<double> g_passes_key;  // the inputs of a set's last image
static float g_last_image_ms = 0.0f;   // the time of the last image begun
static bool g_any_image = false;
static Clock::time_point g_last_whole;  // when the last image was finished
static double g_image_interval = 0.0;   // seconds between whole images, smoothed
static int g_last_bands = 0;
static double g_last_image_seconds = 0.0;
static Clock::time_point g_last_draw_call;
static Clock::time_point g_whole_draw_start;
static bool g_measure_whole = false;
static bool g_banded_frame = false;        // the last frame drew bands: from when, how long
static Clock::time_point g_frame_start;
static double g_frame_band_seconds = 0.0;
static bool g_images_refused = false;  // the driver could not make them
static int g_targets_usable = -1;      // image_targets_usable() on this context; -1: not asked

static double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void set_window_bands(BandsWhen when, int max_rows) {
    g_pacing.when = when;
    g_pacing.in_bands = when == BandsWhen::always;
    g_pacing.max_rows = max_rows;
}

// The scale this program is drawn at: the one asked for when it reads its size.
bool window_scale_applies() { return multipass() ? passes_read_size() : program_reads_size(); }

static float drawn_scale() { return g_window_scale != 1.0f && window_scale_applies() ? g_window_scale : 1.0f; }

// True while time is held and its samples are wanted for the program in use: not for one
// that reads what changes without its inputs changing (a video's frame arriving, a key), as
// its samples would average different images.
static bool refining_wanted() {
    return g_time_held && g_held_samples > 1 && !multipass() && !program_reads_moving_input();
}

bool window_image_wanted() {
    if (g_program == 0 || g_images_refused) return false;
    if (g_targets_usable < 0) g_targets_usable = image_targets_usable() ? 1 : 0;
    if (!g_targets_usable) return false;
    return g_pacing.in_bands || drawn_scale() != 1.0f || refining_wanted() || g_image.active;
}

// What the held image's samples are of: every input a frame gives but the frame's count and
// rate (a shader that counts its frames goes on accumulating, as it would in its own host).
static std::vector<double> held_key(const ShaderParams& params, const FrameInputs& inputs, float now,
                                    int width, int height) {
    std::vector<double> key = {now,
                               static_cast<double>(params.t_offset),
                               params.camera_pos[0], params.camera_pos[1], params.camera_pos[2],
                               params.light[0], params.light[1], params.light[2],
                               params.r, params.ganma, params.far_,
                               static_cast<double>(params.beat), params.step,
                               inputs.cursor[0], inputs.cursor[1],
                               inputs.shadertoy_mouse[0], inputs.shadertoy_mouse[1],
                               inputs.shadertoy_mouse[2], inputs.shadertoy_mouse[3],
                               static_cast<double>(width), static_cast<double>(height),
                               static_cast<double>(g_program),
                               static_cast<double>(g_programs_linked),
                               static_cast<double>(g_own_uniforms_listing)};
    for (const OwnUniform& uniform : g_own_uniforms)
        key.insert(key.end(), uniform.value, uniform.value + uniform.shape.components);
    return key;
}

// The program an image of sample index is drawn with: the window's own for the centres, its
// variant with pixels shifted for the others (0 when it has none).
static GLuint sample_program(int sample) { return sample > 0 ? window_shifted_program() : g_program; }

// The image in progress from now: drawn with these inputs, of rows rows, sample index sample
// (-1: an image of its own).
static void start_image(const FrameInputs& drawn, int sample, int rows) {
    ++g_image_draws;
    g_image = ImageInProgress{};
    g_image.active = true;
    g_image.inputs = drawn;
    g_image.sample = sample;
    g_image.program = g_program;
    g_image.links = g_programs_linked;
    g_image.rows = rows;
    if (sample >= 0) g_image.key = g_key;
    // The first image after others were drawn straight grows over the clear colour.
    if (!g_have_shown && !g_show_average) {
        const auto bind = gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
        bind(GL_FRAMEBUFFER, g_drawing.framebuffer);
        glClear(GL_COLOR_BUFFER_BIT);
        bind(GL_FRAMEBUFFER, 0);
    }
}

// Begins a set's frame into the drawing image, with these inputs for all its passes' bands.
static bool begin_passes_image(const ShaderParams& params, const FrameInputs& drawn, bool advance) {
    const auto bind = gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    bind(GL_FRAMEBUFFER, g_drawing.framebuffer);
    glViewport(0, 0, g_drawing.width, g_drawing.height);
    const bool begun = begin_passes_frame(params, drawn, advance);
    bind(GL_FRAMEBUFFER, 0);
    gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(g_program);
    return begun;
}

// Begins an image: this frame's inputs, at the drawn size, uploaded once for all its bands.
// False when it is not worth drawing: an image of its own whose program reads exactly what
// the one shown was drawn with (nothing it reads has changed), which stays shown; or a set
// whose buffers cannot be made.
static bool begin_image(const ShaderParams& params, FrameInputs& inputs, float now, int width, int height,
                        int sample) {
    const double scale = static_cast<double>(width) / std::max(1.0f, inputs.width);
    inputs.delta_seconds = g_any_image ? (now - g_last_image_ms) / 1000.0f : 0.0f;
    inputs.time_ms = now;
    g_last_image_ms = now;
    g_any_image = true;
    FrameInputs drawn = inputs;
    drawn.width = static_cast<float>(width);
    drawn.height = static_cast<float>(height);
    for (float& v : drawn.cursor) v = static_cast<float>(v * scale);
    for (float& v : drawn.shadertoy_mouse) v = static_cast<float>(v * scale);
    // The date of the image's beginning, for every band.
    if (!drawn.fixed_date) {
        drawn.date = local_date();
        drawn.fixed_date = true;
    }
    if (multipass()) {
        // A set's buffers advance as its frames straight to the window do.
        const bool advance = passes_advance(params, drawn);
        // A frame that leaves the buffers as they are, with nothing else changed, would draw
        // the image shown again.
        std::vector<double> key = held_key(params, inputs, now, width, height);
        if (!advance && g_have_shown && key == g_passes_key && !program_reads_moving_input()) return false;
        g_passes_key.swap(key);
        if (!begin_passes_image(params, drawn, advance)) return false;
        if (advance) ++inputs.frame;
        start_image(drawn, -1, passes_frame_rows());
        return true;
    }
    const auto use_program = gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram");
    use_program(g_program);
    upload_contract_uniforms(g_program, params, drawn);
    upload_dialect_inputs(drawn);
    upload_own_uniforms(g_program);
    ++inputs.frame;
    const bool unchanged = sample < 0 && image_may_be_kept() && inputs_as_last_time();
    if (unchanged && g_have_shown) return false;
    const GLuint program = sample_program(sample);
    if (program != g_program) {
        use_program(program);
        copy_uniform_values(g_program, program);
        use_program(g_program);
    }
    start_image(drawn, sample, height);
    return true;
}

// Draws the rows from the image's rows_done on, count of them, into the drawing image.
static void draw_rows(int count) {
    if (!g_have_shown && !g_show_average) ++g_shown_version;  // the image shown grows
    if (multipass()) {
        draw_passes_rows(g_image.rows_done, count);
        gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer")(GL_FRAMEBUFFER, 0);
        gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(g_program);
        g_image.rows_done += count;
        ++g_image.bands;
        return;
    }
    const auto bind = gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    const auto use_program = gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram");
    const GLuint program = sample_program(g_image.sample);
    bind(GL_FRAMEBUFFER, g_drawing.framebuffer);
    glViewport(0, 0, g_drawing.width, g_drawing.height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, g_image.rows_done, g_drawing.width, count);
    use_program(program);
    if (g_image.sample > 0) {
        FrameCover cover;
        cover.image_width = cover.width = g_drawing.width;
        cover.image_height = cover.height = g_drawing.height;
        sample_offset(g_image.sample, g_held_samples, &cover.jitter_x, &cover.jitter_y);
        set_frame_cover(cover);
    }
    // Both matrix stacks are identity here, so the corners are clip-space positions.
    draw_cover_rectangle(program);
    cover_whole_image();
    use_program(g_program);
    glDisable(GL_SCISSOR_TEST);
    bind(GL_FRAMEBUFFER, 0);
    g_image.rows_done += count;
    ++g_image.bands;
}

// Blends the drawn image into the samples' average as its next sample, with weight 1/(n+1):
// the first replaces what was there.
static void add_to_average() {
    const auto bind = gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    const auto use_program = gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram");
    use_program(0);  // drawn by the fixed-function pipeline
    bind(GL_FRAMEBUFFER, g_average.framebuffer);
    glViewport(0, 0, g_average.width, g_average.height);
    gl_entry<PFNGLACTIVETEXTUREPROC>("glActiveTexture")(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, g_drawing.texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_BLEND);
    gl_entry<PFNGLBLENDCOLORPROC>("glBlendColor")(0.0f, 0.0f, 0.0f, 1.0f / static_cast<float>(g_samples + 1));
    glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);  // GL's default, which the UI draws with
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    bind(GL_FRAMEBUFFER, 0);
    use_program(g_program);
    ++g_samples;
    ++g_shown_version;
}

// The image in progress is whole: it becomes the one shown, or the next of the samples.
static void finish_image() {
    g_image.active = false;
    note_banded_image(&g_pacing, g_image.seconds);
    g_last_bands = g_image.bands;
    g_last_image_seconds = g_image.seconds;
    if (g_have_shown || g_show_average) {
        const double interval = seconds_since(g_last_whole);
        g_image_interval = g_image_interval > 0.0 ? 0.75 * g_image_interval + 0.25 * interval : interval;
    }
    g_last_whole = Clock::now();
    if (g_image.sample >= 0 && g_image.sample == g_samples && g_image.key == g_key) {
        add_to_average();
        g_show_average = true;
        return;
    }
    std::swap(g_drawing, g_shown);
    ++g_shown_version;
    g_have_shown = true;
    g_show_average = false;
}

// The sample the next image is, or -1 for an image of its own; false when nothing is to be
// drawn (the samples are at their limit, or the program has no variant for them).
static bool next_image(int* sample) {
    *sample = -1;
    if (!refining_wanted()) return true;
    if (g_samples >= g_held_samples) return false;
    if (g_samples > 0 && window_shifted_program() == 0) return false;
    *sample = g_samples;
    return true;
}

// Shows image in the viewport: as it is when of the viewport's size, else through its copy
// filtered to that size, made again only when the image changed.
static void show_image(const ImageTarget& image, const GLint* viewport) {
    const ImageTarget* shown = &image;
    if (image.width != viewport[2] || image.height != viewport[3]) {
        const bool current = g_fitted.framebuffer && g_fitted.width == viewport[2] && g_fitted.height == viewport[3] &&
                             g_fitted_from == image.texture && g_fitted_version == g_shown_version;
        if (current || (make_image_target(&g_fitted, viewport[2], viewport[3], GL_RGBA8) &&
                        fit_image_target(image, g_fitted))) {
            g_fitted_from = image.texture;
            g_fitted_version = g_shown_version;
            shown = &g_fitted;
        }
    }
    show_image_target(*shown, viewport[0], viewport[1], viewport[2], viewport[3]);
}

// Makes the images the drawn size; a new size starts them all again.
static bool make_images(int width, int height) {
    const bool same = g_drawing.framebuffer && g_drawing.width == width && g_drawing.height == height;
    if (same) return true;
    ++g_shown_version;  // the textures are made again, maybe under the same names
    g_image.active = false;
    g_have_shown = false;
    g_show_average = false;
    g_samples = 0;
    return make_image_target(&g_drawing, width, height, GL_RGBA8) &&
           make_image_target(&g_shown, width, height, GL_RGBA8) &&
           make_image_target(&g_average, width, height, GL_RGBA32F);
}

void draw_window_image(const ShaderParams& params, FrameInputs& inputs, float now) {
    g_last_draw_call = Clock::now();
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0) return;  // a minimised window shows nothing
    const float scale = drawn_scale();
    const int width = std::max(1, static_cast<int>(std::lround(viewport[2] * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(viewport[3] * scale)));
    if (!make_images(width, height)) {
        // The driver cannot make the images: from the next frame on, the shader is drawn
        // straight to the window, at its pixels.
        g_image.active = false;
        g_images_refused = true;
        return;
    }
    if (refining_wanted()) {
        std::vector<double> key = held_key(params, inputs, now, viewport[2], viewport[3]);
        if (key != g_key) {
            g_key.swap(key);
            g_samples = 0;
        }
    } else {
        g_samples = 0;
    }
    // An image begun with a program rebuilt since has lost its inputs: it begins again.
    if (g_image.active && (g_image.program != g_program || g_image.links != g_programs_linked))
        g_image.active = false;
    // A set's frame given up (the set replaced or restarted, or a frame drawn whole between).
    if (g_image.active && multipass() && !passes_frame_active()) g_image.active = false;
    // Bands are drawn until this frame's budget is spent; whole images one a frame, but
    // samples as many as the budget takes. The frame before told how long the UI takes.
    const Clock::time_point start = Clock::now();
    if (g_banded_frame) note_banded_frame(&g_pacing, std::chrono::duration<double>(start - g_frame_start).count(),
                                          g_frame_band_seconds);
    const double budget = band_budget(g_pacing);
    double band_seconds = 0.0;
    bool bound = false;
    int images = 0;
    for (;;) {
        if (!g_image.active) {
            int sample = -1;
            if (!next_image(&sample)) break;
            // A second image of this frame's inputs would be the first again, but a sample.
            if (images > 0 && sample < 0) break;
            if (!begin_image(params, inputs, now, width, height, sample)) break;
            bound = true;
            ++images;
        } else if (!bound && !multipass()) {
            // The UI has drawn since the last band: the image's channels are bound again.
            gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(g_program);
            upload_dialect_inputs(g_image.inputs);
            bound = true;
        }
        const int image_rows = g_image.rows;
        const int rows_left = image_rows - g_image.rows_done;
        // A set's band stays within one pass: the next pass reads what this one drew.
        const int band_left = multipass() ? std::min(rows_left, passes_rows_in_part(g_image.rows_done)) : rows_left;
        const double left = budget - seconds_since(start);
        const int rows = g_pacing.in_bands ? next_band_rows(g_pacing, g_image.rows_done, band_left, left)
                                           : rows_left;
        const Clock::time_point band_start = Clock::now();
        draw_rows(rows);
        glFinish();  // the band's cost, measured whole
        const double seconds = seconds_since(band_start);
        g_image.seconds += seconds;
        band_seconds += seconds;
        if (g_pacing.in_bands) note_band(&g_pacing, g_image.rows_done - rows, rows, image_rows, seconds);
        else note_whole_draw(&g_pacing, seconds, rows);
        if (g_image.rows_done >= image_rows) finish_image();
        // A band in the last quarter of the budget would be a sliver: its setting up and
        // finishing would cost more than its rows.
        const double spent = seconds_since(start);
        if (spent >= budget || (g_pacing.in_bands && spent > 0.75 * budget)) break;
    }
    g_banded_frame = g_pacing.in_bands;
    g_frame_start = start;
    g_frame_band_seconds = band_seconds;
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    const ImageTarget& shown = g_show_average ? g_average : g_have_shown ? g_shown : g_drawing;
    show_image(shown, viewport);
}

void begin_whole_draw() {
    // A frame that came long after the last (more than a slow draw's time) has its draw
    // measured: the driver is made to finish it. Fast frames are not held up so.
    const Clock::time_point now = Clock::now();
    g_measure_whole = std::chrono::duration<double>(now - g_last_draw_call).count() > kSlowDrawSeconds;
    g_last_draw_call = now;
    g_whole_draw_start = now;
    g_banded_frame = false;
    g_image.active = false;
    g_have_shown = false;
    g_show_average = false;
    g_samples = 0;
}

void end_whole_draw(int rows) {
    if (!g_measure_whole) {
        note_whole_draw(&g_pacing, 0.0, rows);
        return;
    }
    glFinish();
    note_whole_draw(&g_pacing, seconds_since(g_whole_draw_start), rows);
}

bool window_in_bands() { return g_pacing.in_bands && window_image_wanted(); }
double window_shader_rate() { return g_image_interval > 0.0 ? 1.0 / g_image_interval : 0.0; }
int window_bands_per_image() { return g_last_bands; }
double window_image_draw_seconds() { return g_last_image_seconds; }
bool window_refining() { return refining_wanted() && window_image_wanted(); }
int window_samples() { return g_samples; }

bool window_image_busy() {
    if (!window_image_wanted()) return false;
    if (g_image.active) return true;
    int sample = -1;
    return refining_wanted() && next_image(&sample);
}

void forget_window_image() {
    g_drawing = ImageTarget{};
    g_shown = ImageTarget{};
    g_average = ImageTarget{};
    g_fitted = ImageTarget{};
    g_fitted_from = 0;
    g_fitted_version = -1;
    g_image = ImageInProgress{};
    g_have_shown = false;
    g_show_average = false;
    g_samples = 0;
    g_key.clear();
    g_passes_key.clear();
    g_any_image = false;
    g_images_refused = false;
    g_targets_usable = -1;
    g_image_interval = 0.0;
    g_last_bands = 0;
    const WindowPacing asked = g_pacing;
    g_pacing = WindowPacing{};
    set_window_bands(asked.when, asked.max_rows);
}
