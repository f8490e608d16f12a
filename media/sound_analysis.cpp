// The sound texture: a browser analyser's byte spectrum and waveform, computed from the time
// alone (media/sound_analysis.h says how) with kissfft's real FFT.
#include "media/sound_analysis.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <vector>

// All mutable state of this file: the FFTs' plans, made at the first analysis and kept, and
// their windows.
static std::vector<char> g_plan_memory;
static kiss_fftr_cfg g_plan = nullptr;
static std::vector<float> g_window;  // the Blackman window's weights
static std::vector<char> g_linear_plan_memory;
static kiss_fftr_cfg g_linear_plan = nullptr;
static std::vector<float> g_hann;  // the linear spectrum's window
static double g_hann_sum = 0;

// Makes the plan and the window once.
static void prepare() {
    if (g_plan) return;
    size_t size = 0;
    kiss_fftr_alloc(kSoundFftSize, 0, nullptr, &size);
    g_plan_memory.resize(size);
    g_plan = kiss_fftr_alloc(kSoundFftSize, 0, g_plan_memory.data(), &size);
    // Blackman's with alpha 0.16, as the analyser's.
    const double a0 = 0.42, a1 = 0.5, a2 = 0.08, pi = 3.14159265358979323846;
    g_window.resize(kSoundFftSize);
    for (int i = 0; i < kSoundFftSize; ++i) {
        const double x = static_cast<double>(i) / kSoundFftSize;
        g_window[static_cast<size_t>(i)] =
            static_cast<float>(a0 - a1 * std::cos(2 * pi * x) + a2 * std::cos(4 * pi * x));
    }
}

// The sound's sample n of the shader's time: silence before 0, the sound looping after.
static float sample_at(const AudioSamples& sound, long long n) {
    if (n < 0 || sound.samples.empty()) return 0.0f;
    return sound.samples[static_cast<size_t>(n % static_cast<long long>(sound.samples.size()))];
}

// Times this close below a sample's start count as at it: a time computed in floats to fall
// on a sample (0.3 s at 44.1 kHz) always ends the same samples.
static const double kSampleStartSlack = 1e-6;

// The sample that ends the samples heard by seconds (the first not yet heard).
static long long end_sample(const AudioSamples& sound, double seconds) {
    if (!std::isfinite(seconds)) return 0;
    return static_cast<long long>(std::floor(seconds * sound.rate + kSampleStartSlack));
}

// Adds the analysis of the kSoundFftSize samples before end into smoothed: each bin's
// magnitude (over the size) weighed against the analyses before it.
static void smooth_in(const AudioSamples& sound, long long end, double* smoothed) {
    float windowed[kSoundFftSize];
    kiss_fft_cpx bins[kSoundFftSize / 2 + 1];
    const long long start = end - kSoundFftSize;
    for (int i = 0; i < kSoundFftSize; ++i)
        windowed[i] = sample_at(sound, start + i) * g_window[static_cast<size_t>(i)];
    kiss_fftr(g_plan, windowed, bins);
    for (int k = 0; k < kSoundTextureWidth; ++k) {
        const double magnitude = std::hypot(static_cast<double>(bins[k].r), static_cast<double>(bins[k].i)) /
                                 kSoundFftSize;
        smoothed[k] = kSmoothingTimeConstant * smoothed[k] + (1.0 - kSmoothingTimeConstant) * magnitude;
    }
}

void sound_texture_at(const AudioSamples& sound, double seconds, unsigned char* bytes) {
    prepare();
    double smoothed[kSoundTextureWidth] = {};
    const long long end = end_sample(sound, seconds);
    for (int k = kSmoothedAnalyses; k >= 0; --k)
        smooth_in(sound, end - std::llround(k * sound.rate / kAnalysesPerSecond), smoothed);
    const double scale = 255.0 / (kMaxDecibels - kMinDecibels);
    for (int k = 0; k < kSoundTextureWidth; ++k) {
        const double decibels = smoothed[k] > 0 ? 20.0 * std::log10(smoothed[k]) : kMinDecibels;
        const double byte = std::floor(scale * (decibels - kMinDecibels));
        bytes[k] = static_cast<unsigned char>(std::min(255.0, std::max(0.0, byte)));
    }
    for (int i = 0; i < kSoundTextureWidth; ++i) {
        const double byte = std::floor(128.0 * (1.0 + sample_at(sound, end - kSoundTextureWidth + i)));
        bytes[kSoundTextureWidth + i] = static_cast<unsigned char>(std::min(255.0, std::max(0.0, byte)));
    }
}

int sound_texture_history(int rate) {
    return kSoundFftSize + static_cast<int>(std::llround(kSmoothedAnalyses * rate / kAnalysesPerSecond));
}

void sound_texture_of_latest(const float* samples, int count, int rate, unsigned char* bytes) {
    AudioSamples sound;
    sound.samples.assign(samples, samples + count);
    sound.rate = rate;
    sound_texture_at(sound, static_cast<double>(count) / rate, bytes);
}

void samples_before(const AudioSamples& sound, double seconds, int count, float* out) {
    const long long end = end_sample(sound, seconds);
    for (int i = 0; i < count; ++i) out[i] = sample_at(sound, end - count + i);
}

void linear_spectrum(const float* samples, float* bins) {
    const int size = 2 * kLinearBins;
    if (!g_linear_plan) {
        size_t bytes = 0;
        kiss_fftr_alloc(size, 0, nullptr, &bytes);
        g_linear_plan_memory.resize(bytes);
        g_linear_plan = kiss_fftr_alloc(size, 0, g_linear_plan_memory.data(), &bytes);
        const double pi = 3.14159265358979323846;
        g_hann.resize(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i) {
            g_hann[static_cast<size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2 * pi * i / size));
            g_hann_sum += g_hann[static_cast<size_t>(i)];
        }
    }
    std::vector<float> windowed(static_cast<size_t>(size));
    std::vector<kiss_fft_cpx> spectrum(static_cast<size_t>(kLinearBins + 1));
    for (int i = 0; i < size; ++i)
        windowed[static_cast<size_t>(i)] = samples[i] * g_hann[static_cast<size_t>(i)];
    kiss_fftr(g_linear_plan, windowed.data(), spectrum.data());
    for (int k = 0; k < kLinearBins; ++k) {
        const kiss_fft_cpx& bin = spectrum[static_cast<size_t>(k)];
        bins[k] = static_cast<float>(2.0 * std::hypot(static_cast<double>(bin.r), static_cast<double>(bin.i)) /
                                     g_hann_sum);
    }
}
