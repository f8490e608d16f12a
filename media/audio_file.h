// Audio files for sound channels: a whole file decoded to one channel of float samples at its
// own rate, told by its content (never by its name): WAV, FLAC, Ogg Vorbis or Opus, MP3.
#pragma once

#include <string>
#include <vector>

// Files longer than this are refused before any sample is decoded.
const double kMaxAudioSeconds = 30.0 * 60.0;
// And so are files of more samples than this (30 minutes at 48 kHz): a file at a higher rate
// may be that much shorter.
const long long kMaxAudioSamples = 30LL * 60 * 48000;

// A decoded sound: its channels mixed down to one (their mean), samples in -1..1.
struct AudioSamples {
    std::vector<float> samples;
    int rate = 0;  // samples a second
};

// True when the file is a sound the decoder reads, told by its first bytes and header.
bool is_audio_file(const std::string& path);

// Decodes a regular file whole. False, with *error saying why, when it is no regular file,
// cannot be read, is no sound the decoder knows, is too long (above), or cannot be decoded.
bool read_audio_file(const std::string& path, AudioSamples* sound, std::string* error);
