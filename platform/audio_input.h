// The system's default recording device (a microphone, a line in), captured on a thread of its
// own as mono float samples at kAudioInputRate, so that whoever reads the latest samples never
// waits: starting returns at once, and the thread connects, opens the device and captures.
#pragma once

#include <string>

const int kAudioInputRate = 44100;
// The most recent samples kept: what a reader may ask for.
const int kAudioInputKept = 1 << 16;

struct AudioInput;

// Starts capturing the default recording device. Never fails here: a device that cannot be had
// is told by audio_input_error.
AudioInput* start_audio_input();

// Copies the latest count samples captured (count at most kAudioInputKept), oldest first, into
// samples: silence where fewer were captured.
void latest_audio_input(AudioInput* input, float* samples, int count);

// Why the device cannot be captured; "" while it is being opened or captured.
std::string audio_input_error(AudioInput* input);

// Stops the capture and frees the input; nullptr is none.
void stop_audio_input(AudioInput* input);
