// Audio files as sound channels: Shadertoy's 512 x 2 sound texture (media/sound_analysis.h),
// one channel of bytes read as 0..1, linearly filtered and clamped, holding the analysis at
// the shader's time. The texture follows the time alone, so a render and a window show the same
// texture for the same time; the window plays the same samples at the same time. The
// microphone's channel holds the analysis of its latest samples instead.
#pragma once

#include "media/sound_analysis.h"

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

// True when the file is a sound, told by its content: no picture or volume, and a sound the
// decoder reads.
bool is_channel_audio(const std::string& path);

// Decodes a sound for channels; null, with *error saying why, when it cannot be. Shared, so a
// sound decoded once serves every load: the same file, of the same size and time of writing,
// is not decoded again while a channel shows it or until another sound is decoded.
std::shared_ptr<const AudioSamples> read_channel_audio(const std::string& path, std::string* error);

// What names the microphone as a channel ("--channel 0=mic").
const std::string kMicrophoneName = "mic";

// Opens a sound channel showing sound, or the microphone when sound is null (its latest
// samples, render/microphone.h): its texture is made now in the current context. Returns its
// handle.
int open_audio_channel(std::shared_ptr<const AudioSamples> sound);

// Deletes its texture and lets its sound go; -1 is no channel.
void close_audio_channel(int audio);

// The channel's texture, holding the analysis at the shader's time seconds.
GLuint audio_channel_texture(int audio, double seconds);

// The sound's playback position at the shader's time seconds (Shadertoy's iChannelTime):
// seconds from its start, looping over its length; the microphone's is the time itself.
double audio_channel_time(int audio, double seconds);

// The sounds the open sound channels show, each once (a sound shown by two channels is heard
// once). The microphone's channel shows none: what it hears is not played back. Kept as the
// channels open and close, so reading it each frame costs nothing.
const std::vector<std::shared_ptr<const AudioSamples>>& open_channel_sounds();
