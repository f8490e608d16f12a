// Headless modes. Both build the shader as --check does; rendering then draws the one
// rectangle into a framebuffer object of the asked size, exactly as the workbench's frame
// does (the same clear colour, uniforms and rectangle), and reads it back.
#include "app/headless.h"

#include "app/frame_names.h"
#include "app/png_file.h"
#include "app/sound_render.h"
#include "app/start_values.h"
#include "platform/close_request.h"
#include "platform/gl_entry_points.h"
#include "platform/offscreen_context.h"
#include "render/keyboard_texture.h"
#include "render/microphone.h"
#include "render/sound_forms.h"
#include "platform/standard_streams.h"
#include "render/buffers.h"
#include "render/own_uniforms.h"
#include "render/passes.h"
#include "render/raymarch_pass.h"
#include "render/video_channels.h"
#include "source/contract_check.h"
#include "source/source_files.h"
#include "render/shader_program.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The exit status when no OpenGL context can be had: neither "builds" nor "does not build".
static const int kNoContextStatus = 3;

// Builds the file on a fresh offscreen context and prints the messages. Returns the exit
// status for a file that cannot be read (2) or a context that cannot be had (3), else -1
// with *built telling whether the program built. With output given, it is opened for the
// image once the file is read and before any work on the context (so an unwritable path
// is reported at once); a failure there returns 1.
int build_file(const std::string& file, bool* built, const std::string* output_path,
               OutputFile* output) {
    GLint size = 0;
    char* source = read_shader_file(file.c_str(), &size);
    if (!source) return 2;
    if (output_path && !open_png_file(*output_path, output)) {
        free(source);
        return 1;
    }
    if (!offscreen_context_start()) {
        free(source);
        if (output) output_file_abandon(output);
        return kNoContextStatus;
    }
    forget_keyboard_textures();  // any of an earlier context went with it
    forget_sound_form_textures();
    decode_videos_synchronously(true);  // each frame shows its time's, always the same
    read_no_microphone(true);
    const ShaderCheck check = check_shader_source(file, source, size);
    free(source);
    for (const std::string& message : check.messages) print_text(stderr, "%s\n", message.c_str());
    *built = check.built;
    return -1;
}

int run_check(const CommandLine& line) {
    name_sound_inputs(true);
    bool built = false;
    const int status = build_file(line.shader_file, &built);
    if (status >= 0) return status;
    offscreen_context_stop();
    return built ? 0 : 1;
}

bool create_offscreen_target(int width, int height, OffscreenTarget* target) {
    gl_entry<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers")(1, &target->framebuffer);
    gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer")(GL_FRAMEBUFFER, target->framebuffer);
    gl_entry<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers")(1, &target->colour);
    gl_entry<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer")(GL_RENDERBUFFER, target->colour);
    gl_entry<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage")(GL_RENDERBUFFER, GL_RGBA8,
                                                                    width, height);
    gl_entry<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer")(
        GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target->colour);
    const bool complete = gl_entry<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus")(
                              GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) {
        delete_offscreen_target(target);
        print_text(stderr, "orvalis: the driver cannot render %dx%d\n", width, height);
    }
    return complete;
}

void delete_offscreen_target(OffscreenTarget* target) {
    gl_entry<PFNGLDELETERENDERBUFFERSPROC>("glDeleteRenderbuffers")(1, &target->colour);
    gl_entry<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers")(1, &target->framebuffer);
    *target = OffscreenTarget{};
}

bool draw_headless_frame(const CommandLine& line, double time_ms, long long frame, double fps) {
    while (glGetError() != GL_NO_ERROR) {}  // what came before is not this frame's
    glViewport(0, 0, line.width, line.height);
    glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    // resolution is the size drawn to, so a shader that frames itself by it scales.
    FrameInputs inputs;
    inputs.time_ms = static_cast<float>(time_ms);
    inputs.frame = static_cast<int>(frame);
    inputs.frame_rate = static_cast<float>(fps);
    inputs.delta_seconds = static_cast<float>(1.0 / fps);
    inputs.width = inputs.resolution[0] = static_cast<float>(line.width);
    inputs.height = inputs.resolution[1] = static_cast<float>(line.height);
    inputs.fixed_date = true;
    inputs.date = date_after(line.date_start, time_ms / 1000.0);
    if (line.resolution[0] > 0) {  // given with --set, as a shot of a resized window has it
        inputs.resolution[0] = line.resolution[0];
        inputs.resolution[1] = line.resolution[1];
    }
    draw_frame(line.params, inputs, true);
    if (multipass() && buffers_refused()) return false;  // said why already
    // A program GL will not draw with (say, two sampler types on one unit) leaves the clear
    // colour: that is a failure, not an image.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        print_text(stderr, "orvalis: the driver did not draw the frame (GL error 0x%04X)\n", error);
    return error == GL_NO_ERROR;
}

// A replay of this many frames or more shows how far it is on a terminal (a few seconds
// and up at a small size); a shorter one says nothing.
static const long long kProgressFrames = 600;

bool replay_frames(const CommandLine& line, double start_ms, long long count) {
    const bool progress = count >= kProgressFrames && stderr_is_terminal();
    const auto start = std::chrono::steady_clock::now();
    double shown_at = -1.0;
    for (long long frame = 0; frame < count; ++frame) {
        if (close_requested()) break;
        if (!draw_headless_frame(line, frame_time_ms(start_ms, frame, line.fps), frame, line.fps))
            return false;
        if (!progress) continue;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (shown_at >= 0 && seconds - shown_at < 0.25 && frame + 1 < count) continue;
        const double rate = seconds > 0 ? static_cast<double>(frame + 1) / seconds : 0.0;
        const long long left =
            rate > 0 ? static_cast<long long>(static_cast<double>(count - frame - 1) / rate + 0.5) : 0;
        print_text(stderr, "\rreplaying the buffers: frame %lld of %lld, %.1f frames/s, %lld:%02lld left  ",
                   frame + 1, count, rate, left / 60, left % 60);
        fflush(stderr);
        shown_at = seconds;
    }
    if (progress) print_text(stderr, "\r%78s\r", "");
    return true;
}

void flip_rows(const unsigned char* bottom_up, int width, int height, unsigned char* top_down) {
    const size_t row = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        memcpy(top_down + row * static_cast<size_t>(height - 1 - y),
               bottom_up + row * static_cast<size_t>(y), row);
}

// --render --audio OUT.wav --duration S without images: builds the shader and writes the
// sound of S seconds from --time.
static int run_sound_render(const CommandLine& line) {
    bool built = false;
    const int status = build_file(line.shader_file, &built);
    if (status >= 0) return status;
    const bool written = built && write_render_sound(line.audio_path, line.shader_file, line.time_ms,
                                                     line.time_ms + line.duration_seconds * 1000.0);
    offscreen_context_stop();
    return written ? 0 : 1;
}

int run_render(const CommandLine& line) {
    if (line.render_path.empty()) return run_sound_render(line);
    bool built = false;
    OutputFile output;
    const int status = build_file(line.shader_file, &built, &line.render_path, &output);
    if (status >= 0) return status;
    const int set_status = built ? apply_start_values(line) : -1;
    if (set_status >= 0) {
        offscreen_context_stop();
        output_file_abandon(&output);
        return set_status;
    }
    std::vector<unsigned char> rgb;
    OffscreenTarget target;
    bool drawn = built && create_offscreen_target(line.width, line.height, &target);
    if (drawn && passes_keep_state()) {
        // Passes that keep state are run from time 0 at --fps, frame by frame, so the image
        // is the one a viewer sees at the time asked for. Other sets, like a single pass,
        // draw the moment alone.
        long long frame = static_cast<long long>(line.time_ms * line.fps / 1000.0);
        while (frame > 0 && frame_time_ms(0.0, frame, line.fps) > line.time_ms) --frame;
        while (frame_time_ms(0.0, frame + 1, line.fps) <= line.time_ms) ++frame;
        drawn = replay_frames(line, 0.0, frame);
        if (drawn) drawn = draw_headless_frame(line, line.time_ms, frame, line.fps);
    } else if (drawn) {
        drawn = draw_headless_frame(line, line.time_ms, 0, 60.0);
    }
    if (drawn) {
        std::vector<unsigned char> bottom_up(static_cast<size_t>(line.width) * 3 *
                                             static_cast<size_t>(line.height));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, line.width, line.height, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
        rgb.resize(bottom_up.size());
        flip_rows(bottom_up.data(), line.width, line.height, rgb.data());
    }
    if (target.framebuffer) delete_offscreen_target(&target);
    // The sound of the frame: from its time for as long as a frame lasts at --fps.
    if (drawn && !line.audio_path.empty())
        drawn = write_render_sound(line.audio_path, line.shader_file, line.time_ms,
                                   line.time_ms + 1000.0 / line.fps);
    offscreen_context_stop();
    if (!drawn) {
        output_file_abandon(&output);
        return 1;
    }
    return write_png_file(&output, rgb.data(), line.width, line.height) ? 0 : 1;
}
