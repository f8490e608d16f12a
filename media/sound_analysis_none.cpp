// The sound texture in a build without the FFT library (the Windows build, which reads no
// audio either): silence, an empty spectrum and a flat waveform, whatever the samples.
#include "media/sound_analysis.h"

#include <cstring>

void sound_texture_at(const AudioSamples&, double, unsigned char* bytes) {
    memset(bytes, 0, kSoundTextureWidth);
    memset(bytes + kSoundTextureWidth, 128, kSoundTextureWidth);
}

int sound_texture_history(int) { return kSoundFftSize; }

void sound_texture_of_latest(const float*, int, int, unsigned char* bytes) { sound_texture_at({}, 0, bytes); }

void samples_before(const AudioSamples&, double, int count, float* out) {
    for (int i = 0; i < count; ++i) out[i] = 0.0f;
}

void linear_spectrum(const float*, float* bins) {
    for (int k = 0; k < kLinearBins; ++k) bins[k] = 0.0f;
}
