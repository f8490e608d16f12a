// Shadertoy's sound texture of a decoded sound at a time: 512 x 2 bytes, read as 0..1 from one
// channel. Row 0 is the spectrum of the 1024 samples ending at the time, as a browser's
// analyser gives it: a Blackman window, a real FFT, each bin's magnitude (divided by 1024)
// smoothed over the analyses before it, in decibels mapped from kMinDecibels..kMaxDecibels to
// 0..255, low frequencies first: bin k is k * rate / 1024 Hz. Row 1 is the waveform of the last
// 512 samples, 128 (1 + sample) clamped to 0..255, so silence is 128.
//
// The time alone says what the texture holds, whoever asks and in whatever order: the
// samples heard by seconds end at sample floor(seconds * rate), and the smoothing runs over
// the analyses ending round(k * rate / kAnalysesPerSecond) samples before that, for
// k = kSmoothedAnalyses down to 0, from zero before the oldest. The sound plays from time 0
// and loops: sample n of the shader's time is the sound's sample n modulo its length, and
// samples before time 0 are silence.
#pragma once

#include "media/audio_file.h"

const int kSoundTextureWidth = 512, kSoundTextureHeight = 2;
const int kSoundFftSize = 1024;
const double kMinDecibels = -100.0, kMaxDecibels = -30.0;
const double kSmoothingTimeConstant = 0.8;  // of the last analysis, against the new one's 0.2
const double kAnalysesPerSecond = 60.0;
const int kSmoothedAnalyses = 16;  // before the one at the time itself

// Fills bytes (kSoundTextureWidth * kSoundTextureHeight of them, row 0 first) with the sound
// texture of sound at seconds of the shader's time.
void sound_texture_at(const AudioSamples& sound, double seconds, unsigned char* bytes);

// The samples a live sound texture needs: the analyses smoothed in reach this far back.
int sound_texture_history(int rate);

// The sound texture of live samples: the latest count of them at rate, oldest first (count at
// least sound_texture_history(rate)), analysed as a sound heard up to its last sample.
void sound_texture_of_latest(const float* samples, int count, int rate, unsigned char* bytes);

// The count samples of sound heard before seconds of the shader's time, oldest first: the
// ones the sound texture takes (silence before time 0, the sound looping).
void samples_before(const AudioSamples& sound, double seconds, int count, float* out);

// A linear spectrum of kLinearBins bins (bin k is k * rate / (2 * kLinearBins) Hz) of the
// 2 * kLinearBins samples given, oldest first: a Hann window, a real FFT, each bin's magnitude
// over the window's sum, doubled, so that a sine of amplitude A centred on a bin reads A there.
const int kLinearBins = 1024;
void linear_spectrum(const float* samples, float* bins);
