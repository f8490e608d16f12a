// The sound outputs' shared state and ring (see audio_output_ring.h), and the calls of
// audio_output.h that are the same on every platform.
#include "platform/audio_output_ring.h"

#include <atomic>
#include <cstring>
#include <vector>

static const int kRingFrames = kOutputRate;  // one second

// All mutable state of this file.
static std::atomic<OutputState> g_state{OutputState::closed};
static std::string g_error;  // set before g_state turns failed
static std::vector<float> g_ring;
// Both counters run on without wrapping and only the slot index is taken modulo kRingFrames, so
// their difference is the number of queued frames, and a full ring (44100) stays distinct from an
// empty one (0).
static std::atomic<long long> g_written{0}, g_read{0};

void output_ring_clear() {
    // Only the first call allocates. Later ones leave old samples in place, out of reach because
    // equal counters mean an empty ring.
    if (g_ring.empty()) g_ring.assign(static_cast<size_t>(kRingFrames) * kOutputChannels, 0.0f);
    g_written = 0;
    g_read = 0;
    if (g_state != OutputState::failed) g_error.clear();
}

long long output_ring_take(float* out, long long frames) {
    const long long read = g_read.load(std::memory_order_relaxed);
    // Acquire pairs with the release store in audio_output_write, so the samples of every frame
    // counted here are visible to this thread.
    const long long available = g_written.load(std::memory_order_acquire) - read;
    const long long taken = available < frames ? available : frames;
    for (long long i = 0; i < taken; ++i) {
        // With read at 44099, frame 0 comes from slot 44099 (floats 88198 and 88199) and frame 1
        // wraps to slot 0.
        const size_t at = static_cast<size_t>((read + i) % kRingFrames) * kOutputChannels;
        out[i * kOutputChannels] = g_ring[at];
        out[i * kOutputChannels + 1] = g_ring[at + 1];
    }
    std::memset(out + taken * kOutputChannels, 0,
                static_cast<size_t>(frames - taken) * sizeof(float) * kOutputChannels);
    // Published only after the copy, because the writer may overwrite these slots as soon as it
    // sees the new count.
    g_read.store(read + taken, std::memory_order_release);
    return taken;
}

void set_output_state(OutputState state) { g_state = state; }

void fail_output(const std::string& error) {
    // The first reason is kept, and g_error is not rewritten while readers that saw the failed
    // state may be copying it.
    if (g_state == OutputState::failed) return;
    g_error = error;
    g_state = OutputState::failed;
}

OutputState audio_output_state() { return g_state; }

std::string audio_output_error() { return g_state == OutputState::failed ? g_error : ""; }

int audio_output_queued() {
    return static_cast<int>(g_written.load(std::memory_order_relaxed) -
                            g_read.load(std::memory_order_acquire));
}

int audio_output_write(const float* stereo, int frames) {
    if (g_state != OutputState::playing) return 0;
    const long long written = g_written.load(std::memory_order_relaxed);
    // With 44000 frames queued there is room for 100, so an offer of 441 takes 100 and the caller
    // keeps the rest.
    const int room = kRingFrames - audio_output_queued();
    const int taken = frames < room ? frames : room;
    for (int i = 0; i < taken; ++i) {
        const size_t at = static_cast<size_t>((written + i) % kRingFrames) * kOutputChannels;
        g_ring[at] = stereo[i * kOutputChannels];
        g_ring[at + 1] = stereo[i * kOutputChannels + 1];
    }
    g_written.store(written + taken, std::memory_order_release);
    return taken;
}
