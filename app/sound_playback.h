// What the window plays: the sounds of its audio channels and the sound generator's frames,
// mixed into one stereo stream whose sample n is heard at the shader's time n / kOutputRate s.
// A channel's sound is heard as its texture reads it: sample floor(t * rate) of the file,
// looping, at shader time t (media/sound_analysis.h). Held time is silent; a step, a shift of
// the time or a rebuild is followed; renders never play.
#pragma once

#include "media/audio_file.h"

#include <memory>
#include <vector>

// Fills frames [first, first + count) of a stereo 44100 Hz stream, sample n of which is
// heard at shader time n / 44100 s; false when those frames are not ready (they play silent).
typedef bool (*SoundGenerator)(long long first, int count, float* stereo);
void set_sound_generator(SoundGenerator generator);  // nullptr: none

// How far ahead of the time heard the stream is filled (at least; a slow shader's frames come
// further apart, and the stream is filled two of its frames ahead, up to the most), and how far
// the sound heard may drift from the shader's time before it is put back.
const double kPlaybackLeadSeconds = 0.1;
const double kPlaybackMostLeadSeconds = 0.8;
const double kPlaybackToleranceSeconds = 0.03;

// Adds frames [first, first + count) of the sounds, each looping from shader time 0 and
// silent before it, to stereo (interleaved L R; a sound's one channel goes to both).
void mix_sounds(const std::vector<std::shared_ptr<const AudioSamples>>& sounds, long long first,
                int count, float* stereo);

// Called by the window's loop once a frame with the shader's time now (milliseconds) and
// whether it is held: opens the output the first time there is something to play (when
// there is no sound server, says so once on stderr and stays silent), and queues what is
// heard next. Never waits for the device.
void play_sound(double shader_ms, bool held);
// Ends playback and closes the output.
void stop_sound();
