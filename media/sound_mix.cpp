// The sound's position of each frame is worked out in whole numbers from the frame's index, so
// a long stream never drifts and a part of it equals the same part of a whole one.
#include "media/sound_mix.h"

void add_looping_sound(const AudioSamples& sound, long long first, int count, int rate, float* stereo) {
    const long long length = static_cast<long long>(sound.samples.size());
    if (length == 0 || sound.rate <= 0 || rate <= 0) return;
    for (int i = 0; i < count; ++i) {
        const long long n = first + i;
        if (n < 0) continue;
        // The sound's sample n * its rate / rate, and how far on to the next.
        const long long scaled = n * sound.rate;
        const long long at = scaled / rate;
        const float part = static_cast<float>(scaled % rate) / static_cast<float>(rate);
        const float a = sound.samples[static_cast<size_t>(at % length)];
        const float b = sound.samples[static_cast<size_t>((at + 1) % length)];
        const float value = a + (b - a) * part;
        stereo[2 * i] += value;
        stereo[2 * i + 1] += value;
    }
}
