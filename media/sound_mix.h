// Mixing a decoded sound into a stereo stream: the sound plays from time 0 and loops, as a
// sound channel's texture says (media/sound_analysis.h), heard in both ears.
#pragma once

#include "media/audio_file.h"

// Adds sound into frames [first, first + count) of a stereo stream (interleaved L R) at rate
// frames a second, frame n being heard at n / rate seconds: the sound's own samples, at its
// own rate, read between two by a straight line. Frames before time 0 get nothing.
void add_looping_sound(const AudioSamples& sound, long long first, int count, int rate, float* stereo);
