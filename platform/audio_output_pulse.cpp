// Sound output through PulseAudio (or PipeWire's PulseAudio server): a threaded main loop
// whose write callback takes frames from a ring buffer the caller fills, and hands the server
// silence for whatever the ring lacks. The stream keeps a short buffer (kBufferSeconds), so
// what is queued is heard soon, and its latency, interpolated between the server's reports,
// gives the delay.
#include "platform/audio_output_ring.h"

#include <pulse/pulseaudio.h>


static const double kBufferSeconds = 0.15;   // the server's target buffer, device included
static const double kRequestSeconds = 0.025; // the least it asks for at a time
// All mutable state of this file. The ring (audio_output_ring.h) is taken from on the main
// loop's thread; a restart, which empties it, holds the main loop's lock.
static pa_threaded_mainloop* g_loop = nullptr;
static pa_context* g_context = nullptr;
static pa_stream* g_stream = nullptr;

static std::string context_error(const char* what) {
    return std::string(what) + ": " + pa_strerror(pa_context_errno(g_context));
}

// Main loop thread: the server wants nbytes more; the ring's frames first, then silence.
static void write_frames(pa_stream* stream, size_t nbytes, void*) {
    void* data = nullptr;
    if (pa_stream_begin_write(stream, &data, &nbytes) < 0 || !data) return;
    const size_t frame_bytes = sizeof(float) * kOutputChannels;
    const long long wanted = static_cast<long long>(nbytes / frame_bytes);
    output_ring_take(static_cast<float*>(data), wanted);
    pa_stream_write(stream, data, static_cast<size_t>(wanted) * frame_bytes, nullptr, 0,
                    PA_SEEK_RELATIVE);
}

static void stream_changed(pa_stream* stream, void*) {
    switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY: set_output_state(OutputState::playing); break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED: fail_output(context_error("the sound stream ended")); break;
        default: break;
    }
}

// Once connected, the stream: 32-bit float stereo, a short buffer, timing kept up to date.
static void start_stream() {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = kOutputRate;
    spec.channels = kOutputChannels;
    g_stream = pa_stream_new(g_context, "orvalis", &spec, nullptr);
    if (!g_stream) {
        fail_output(context_error("no sound stream"));
        return;
    }
    pa_stream_set_state_callback(g_stream, stream_changed, nullptr);
    pa_stream_set_write_callback(g_stream, write_frames, nullptr);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(
        static_cast<pa_usec_t>(kBufferSeconds * PA_USEC_PER_SEC), &spec));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(
        static_cast<pa_usec_t>(kRequestSeconds * PA_USEC_PER_SEC), &spec));
    attr.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(g_stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
        fail_output(context_error("cannot play to the sound server"));
}

static void context_changed(pa_context* context, void*) {
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY: start_stream(); break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED: fail_output(context_error("no sound server")); break;
        default: break;
    }
}

void audio_output_open() {
    if (audio_output_state() != OutputState::closed) return;
    output_ring_clear();
    set_output_state(OutputState::starting);
    g_loop = pa_threaded_mainloop_new();
    if (!g_loop) {
        fail_output("the sound library cannot start");
        return;
    }
    g_context = pa_context_new(pa_threaded_mainloop_get_api(g_loop), "orvalis");
    if (!g_context) {
        fail_output("the sound library cannot start");
        return;
    }
    pa_context_set_state_callback(g_context, context_changed, nullptr);
    // Never a server started for us: no server is a silent window, not a new daemon.
    if (pa_context_connect(g_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        fail_output(context_error("no sound server"));
        return;
    }
    if (pa_threaded_mainloop_start(g_loop) < 0) fail_output("the sound library's thread cannot start");
}

void audio_output_close() {
    if (g_loop) pa_threaded_mainloop_stop(g_loop);
    if (g_stream) {
        pa_stream_disconnect(g_stream);
        pa_stream_unref(g_stream);
        g_stream = nullptr;
    }
    if (g_context) {
        pa_context_disconnect(g_context);
        pa_context_unref(g_context);
        g_context = nullptr;
    }
    if (g_loop) {
        pa_threaded_mainloop_free(g_loop);
        g_loop = nullptr;
    }
    set_output_state(OutputState::closed);
}

void audio_output_restart(const float* stereo, int frames) {
    if (audio_output_state() != OutputState::playing) return;
    pa_threaded_mainloop_lock(g_loop);
    output_ring_clear();
    audio_output_write(stereo, frames);
    pa_operation* flushed = pa_stream_flush(g_stream, nullptr, nullptr);
    if (flushed) pa_operation_unref(flushed);
    pa_threaded_mainloop_unlock(g_loop);
}

long long audio_output_delay() {
    if (audio_output_state() != OutputState::playing) return -1;
    pa_threaded_mainloop_lock(g_loop);
    pa_usec_t latency = 0;
    int negative = 0;
    const bool known = pa_stream_get_latency(g_stream, &latency, &negative) == 0;
    const long long queued = audio_output_queued();
    pa_threaded_mainloop_unlock(g_loop);
    if (!known) return -1;
    const long long server = negative ? 0 : static_cast<long long>(latency) * kOutputRate / 1000000;
    return queued + server;
}
