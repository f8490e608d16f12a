// Frame sequences. The loop overlaps the work: while the GPU (or llvmpipe) draws frame i, the
// read-back of frame i - 1 waits in a pixel-pack buffer, and PNG files are encoded and written
// on worker threads, one per core. The queue of frames waiting for a worker is bounded, so a
// capture of any length at any size holds only a few frames at a time.
#include "app/frame_sequence.h"

#include "app/frame_names.h"
#include "app/headless.h"
#include "app/png_file.h"
#include "app/sound_render.h"
#include "app/start_values.h"
#include "app/tiled_render.h"
#include "render/shader_program.h"
#include "render/passes.h"
#include "platform/close_request.h"
#include "platform/gl_entry_points.h"
#include "platform/offscreen_context.h"
#include "platform/standard_streams.h"

#include <GL/glext.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// ---- the encoders --------------------------------------------------------------------------

// A frame waiting to be written.
struct FrameJob {
    long long frame;
    std::vector<unsigned char> rgb;  // top row first
};

// All mutable state of the encoders: the queue and its guards, what has been written, and
// whether any write failed.
static std::mutex g_queue_mutex;
static std::condition_variable g_queue_changed;
static std::deque<FrameJob> g_queue;
static bool g_queue_closed = false;
static long long g_written = 0;
static bool g_write_failed = false;

// Writes frames from the queue until it is closed and empty.
static void encode_frames(const CommandLine* line) {
    for (;;) {
        FrameJob job;
        {
            std::unique_lock<std::mutex> lock(g_queue_mutex);
            g_queue_changed.wait(lock, [] { return !g_queue.empty() || g_queue_closed; });
            if (g_queue.empty()) return;
            job = std::move(g_queue.front());
            g_queue.pop_front();
            g_queue_changed.notify_all();
        }
        OutputFile output;
        const std::string path = frame_path(line->render_path, job.frame);
        // Interrupts only stop the loop: every file in hand is finished, whole.
        int error = 0;
        bool ok = output_file_open(path, &output, false);
        if (!ok) error = errno;
        else ok = write_png_file(&output, job.rgb.data(), line->width, line->height, &error);
        std::lock_guard<std::mutex> lock(g_queue_mutex);
        // Several encoders meet a full disk at once: the first failure is told, once.
        if (!ok && !g_write_failed) report_unwritable_png(path, error);
        if (ok) ++g_written;
        else g_write_failed = true;
    }
}

// Hands a frame to the encoders, waiting while the queue is full.
static void queue_frame(FrameJob job, size_t limit) {
    std::unique_lock<std::mutex> lock(g_queue_mutex);
    g_queue_changed.wait(lock, [&] { return g_queue.size() < limit || g_write_failed; });
    g_queue.push_back(std::move(job));
    g_queue_changed.notify_all();
}

static bool write_failed() {
    std::lock_guard<std::mutex> lock(g_queue_mutex);
    return g_write_failed;
}

// ---- progress ------------------------------------------------------------------------------

static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One line on a terminal, drawn over itself: frames done of all, frames a second, time left.
static void show_progress(long long done, long long total, double seconds) {
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    const long long left = rate > 0 ? static_cast<long long>(static_cast<double>(total - done) / rate + 0.5) : 0;
    print_text(stderr, "\rframe %lld of %lld, %.1f frames/s, %lld:%02lld left  ", done, total, rate,
               left / 60, left % 60);
    fflush(stderr);
}

// ---- the loop ------------------------------------------------------------------------------

int run_sequence(const CommandLine& line) {
    const bool stream = line.render_path == "-";
    install_close_request_handlers();
    // A second interrupt ends the process at once: the files in hand go with it.
    set_forced_close_cleanup(remove_unfinished_outputs);
    if (!stream) {
        // An output that cannot be written is told before any work.
        OutputFile probe;
        const std::string first = frame_path(line.render_path, line.first_frame);
        if (!output_file_open(first, &probe, false)) {
            print_text(stderr, "orvalis: cannot write %s: %s\n", first.c_str(), strerror(errno));
            return 1;
        }
        output_file_abandon(&probe);
    }
    // Sampled frames are drawn with their pixels moved.
    g_shifted_builds = line.samples > 1;
    bool built = false;
    const int status = build_file(line.shader_file, &built);
    if (status >= 0) return status;
    const int set_status = built ? apply_start_values(line) : -1;
    if (set_status >= 0) {
        offscreen_context_stop();
        return set_status;
    }
    OffscreenTarget target;
    // The sound of the frames' span is written whole before the first frame, so a tool that
    // reads the frames from the stream finds it there once they come.
    const bool sound_written =
        !built || line.audio_path.empty() ||
        write_render_sound(line.audio_path, line.shader_file, frame_time_ms(line.time_ms, line.first_frame, line.fps),
                           frame_time_ms(line.time_ms, line.first_frame + line.frames, line.fps));
    if (!built || !sound_written || !create_offscreen_target(line.width, line.height, &target)) {
        offscreen_context_stop();
        return 1;
    }
    if (stream) set_stdout_binary();

    const size_t bytes = static_cast<size_t>(line.width) * 3 * static_cast<size_t>(line.height);
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    const size_t queue_limit = 2 * static_cast<size_t>(workers);
    std::vector<std::thread> encoders;
    g_queue_closed = false;
    if (!stream)
        for (unsigned i = 0; i < workers; ++i) encoders.emplace_back(encode_frames, &line);

    // Two pixel-pack buffers: frame i is read into one while frame i - 1 is taken from the
    // other.
    GLuint buffers[2] = {0, 0};
    const auto gen_buffers = gl_entry<PFNGLGENBUFFERSPROC>("glGenBuffers");
    const auto bind_buffer = gl_entry<PFNGLBINDBUFFERPROC>("glBindBuffer");
    const auto buffer_data = gl_entry<PFNGLBUFFERDATAPROC>("glBufferData");
    const auto map_buffer = gl_entry<PFNGLMAPBUFFERPROC>("glMapBuffer");
    const auto unmap_buffer = gl_entry<PFNGLUNMAPBUFFERPROC>("glUnmapBuffer");
    gen_buffers(2, buffers);
    for (GLuint buffer : buffers) {
        bind_buffer(GL_PIXEL_PACK_BUFFER, buffer);
        buffer_data(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    const bool progress = stderr_is_terminal();
    const auto start = std::chrono::steady_clock::now();
    bool stream_failed = false;
    long long streamed = 0;
    // Hands a frame's pixels (bottom row first) over: onto the stream, or to the encoders.
    auto hand_over = [&](const unsigned char* pixels, long long frame) {
        FrameJob job{frame, std::vector<unsigned char>(bytes)};
        if (pixels) flip_rows(pixels, line.width, line.height, job.rgb.data());
        if (!stream) {
            queue_frame(std::move(job), queue_limit);
            return;
        }
        // A binary PPM image per frame: the colours exactly as drawn.
        fprintf(stdout, "P6\n%d %d\n255\n", line.width, line.height);
        if (fwrite(job.rgb.data(), 1, bytes, stdout) != bytes || fflush(stdout) != 0) {
            if (!stream_failed) print_text(stderr, "orvalis: cannot write the stream: %s\n", strerror(errno));
            stream_failed = true;
        } else {
            ++streamed;
        }
    };
    // Takes frame out of the buffer it was read into.
    auto take = [&](GLuint buffer, long long frame) {
        bind_buffer(GL_PIXEL_PACK_BUFFER, buffer);
        const auto* pixels = static_cast<const unsigned char*>(map_buffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
        hand_over(pixels, frame);
        unmap_buffer(GL_PIXEL_PACK_BUFFER);
    };

    long long drawn = 0;
    bool draw_failed = false;
    // Passes that keep state from frame to frame start at frame 0: the frames before the first
    // one asked for are drawn and not written, so any part of a run gives the files the whole
    // run would.
    if (passes_keep_state()) draw_failed = !replay_frames(line, line.time_ms, line.first_frame);
    FrameCover whole;
    whole.image_width = whole.width = line.width;
    whole.image_height = whole.height = line.height;
    std::vector<uint32_t> sums;
    std::vector<unsigned char> average;
    if (line.samples > 1) bind_buffer(GL_PIXEL_PACK_BUFFER, 0);  // read into memory, not a buffer
    for (long long j = 0; j < line.frames && !draw_failed; ++j) {
        if (close_requested() || stream_failed || write_failed()) break;
        const long long frame = line.first_frame + j;
        const double time_ms = frame_time_ms(line.time_ms, frame, line.fps);
        if (line.samples > 1) {
            // Read back sample by sample and averaged here, so handed over once whole.
            draw_failed = !draw_sampled(line, whole, time_ms, frame, line.fps, true, &sums, &average);
            if (!draw_failed) hand_over(average.data(), frame);
        } else {
            draw_failed = !draw_headless_frame(line, time_ms, frame, line.fps);
            if (draw_failed) break;
            bind_buffer(GL_PIXEL_PACK_BUFFER, buffers[j % 2]);
            glReadPixels(0, 0, line.width, line.height, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
            if (j > 0) take(buffers[(j - 1) % 2], frame - 1);
            ++drawn;
        }
        if (!draw_failed && progress) show_progress(j + 1, line.frames, seconds_since(start));
    }
    if (drawn > 0) take(buffers[(drawn - 1) % 2], line.first_frame + drawn - 1);
    bind_buffer(GL_PIXEL_PACK_BUFFER, 0);
    gl_entry<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers")(2, buffers);
    delete_offscreen_target(&target);
    offscreen_context_stop();

    {
        std::lock_guard<std::mutex> lock(g_queue_mutex);
        g_queue_closed = true;
        g_queue_changed.notify_all();
    }
    for (std::thread& encoder : encoders) encoder.join();
    const long long written = stream ? streamed : g_written;
    if (progress) {
        const double seconds = seconds_since(start);
        print_text(stderr, "\r%lld frames in %.1f s (%.1f frames/s)%20s\n", written, seconds,
                   seconds > 0 ? static_cast<double>(written) / seconds : 0.0, "");
    }
    if (stream_failed || g_write_failed || draw_failed) return 1;
    if (close_requested()) {
        print_text(stderr, "orvalis: stopped: %lld frames written\n", written);
        return 128 + close_request_signal();
    }
    return 0;
}
