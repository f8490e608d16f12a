// Frames drawn without a window, with the program built and the context current.
#include "app/headless_frame.h"

#include "app/frame_names.h"
#include "platform/close_request.h"
#include "platform/gl_entry_points.h"
#include "platform/standard_streams.h"
#include "render/buffers.h"
#include "render/frame_cover.h"
#include "render/passes.h"
#include "render/raymarch_pass.h"

#include <GL/glext.h>

#include <chrono>
#include <cstring>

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

bool draw_headless_frame(const CommandLine& line, double time_ms, long long frame, double fps,
                         bool advance) {
    while (glGetError() != GL_NO_ERROR) {}  // what came before is not this frame's
    // A part of the image is drawn into a target of the part's size.
    const FrameCover cover = frame_cover();
    glViewport(0, 0, frame_cover_shifted() ? cover.width : line.width,
               frame_cover_shifted() ? cover.height : line.height);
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
    draw_frame(line.params, inputs, advance);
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
