// The mixer. It keeps the shader sample the next queued frame holds; the frame heard now is
// that minus the output's delay. While that stays within the tolerance of the shader's time
// the stream goes on unbroken; past it (a step, a shift of the time, a slow frame that let the
// output run dry) the next frames are taken from where the time will be when they are heard.
// Held time is silence at once: what was queued is dropped.
#include "app/sound_playback.h"

#include "platform/audio_output.h"
#include "platform/standard_streams.h"
#include "render/audio_channels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// All mutable state of this file.
static SoundGenerator g_generator = nullptr;
static bool g_warned = false;
static bool g_silenced = false;  // held: the output plays silence
static bool g_synced = false;    // g_next follows the time heard
static long long g_next = 0;     // the shader sample of the next frame queued
static long long g_last_now = -1;  // the shader sample of the frame before, -1 after a hold
static long long g_lead = 0;       // frames kept queued ahead
static std::vector<float> g_block, g_generated;

void set_sound_generator(SoundGenerator generator) { g_generator = generator; }

void mix_sounds(const std::vector<std::shared_ptr<const AudioSamples>>& sounds, long long first,
                int count, float* stereo) {
    for (const auto& sound : sounds) {
        const long long length = static_cast<long long>(sound->samples.size());
        if (length == 0 || sound->rate <= 0) continue;
        for (int i = 0; i < count; ++i) {
            const long long n = first + i;
            if (n < 0) continue;
            // Sample floor(t * rate) at t = n / kOutputRate, and the way to the next one.
            const long long scaled = n * sound->rate;
            const long long at = scaled / kOutputRate;
            const float part = static_cast<float>(scaled % kOutputRate) / kOutputRate;
            const float a = sound->samples[static_cast<size_t>(at % length)];
            const float b = sound->samples[static_cast<size_t>((at + 1) % length)];
            const float value = a + (b - a) * part;
            stereo[i * 2] += value;
            stereo[i * 2 + 1] += value;
        }
    }
}

// The frames [first, first + count) of everything that plays, clamped to -1..1.
static void mix_block(const std::vector<std::shared_ptr<const AudioSamples>>& sounds,
                      long long first, int count) {
    g_block.assign(static_cast<size_t>(count) * 2, 0.0f);
    mix_sounds(sounds, first, count, g_block.data());
    if (g_generator) {
        g_generated.assign(g_block.size(), 0.0f);
        if (g_generator(first, count, g_generated.data()))
            for (size_t i = 0; i < g_block.size(); ++i) g_block[i] += g_generated[i];
    }
    for (float& value : g_block) value = value < -1.0f ? -1.0f : value > 1.0f ? 1.0f : value;
}

void play_sound(double shader_ms, bool held) {
    const std::vector<std::shared_ptr<const AudioSamples>>& sounds = open_channel_sounds();
    const bool anything = !sounds.empty() || g_generator;
    const OutputState state = audio_output_state();
    if (state == OutputState::closed) {
        if (anything) audio_output_open();
        return;
    }
    if (state == OutputState::failed) {
        if (!g_warned)
            print_text(stderr, "orvalis: warning: no sound is played (%s); the window runs silent\n",
                       audio_output_error().c_str());
        g_warned = true;
        return;
    }
    if (state != OutputState::playing) return;
    if (held || !anything) {
        if (!g_silenced) audio_output_restart(nullptr, 0);
        g_silenced = true;
        g_synced = false;
        g_last_now = -1;
        return;
    }
    g_silenced = false;
    const long long delay = audio_output_delay();
    if (delay < 0) return;  // the server has not said yet
    const long long now = std::llround(shader_ms * kOutputRate / 1000.0);
    const long long tolerance = std::llround(kPlaybackToleranceSeconds * kOutputRate);
    if (!g_synced || std::llabs(g_next - delay - now) > tolerance) {
        g_next = now + delay;
        g_synced = true;
    }
    // Frames queued last for two frames' time: a shader slower than the lead does not let the
    // output run dry between its frames. A jump of the time is no frame's length.
    const long long least = std::llround(kPlaybackLeadSeconds * kOutputRate);
    const long long most = std::llround(kPlaybackMostLeadSeconds * kOutputRate);
    if (g_lead < least) g_lead = least;
    if (g_last_now >= 0 && now > g_last_now && now - g_last_now < most)
        g_lead = std::max(least, std::min(most, 2 * (now - g_last_now)));
    g_last_now = now;
    const int wanted = static_cast<int>(g_lead) - audio_output_queued();
    if (wanted <= 0) return;
    mix_block(sounds, g_next, wanted);
    g_next += audio_output_write(g_block.data(), wanted);
}

void stop_sound() {
    audio_output_close();
    g_silenced = false;
    g_synced = false;
    g_last_now = -1;
}
