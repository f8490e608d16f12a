// Sound output: one stereo stream of float frames (interleaved L R, -1..1) at kOutputRate,
// played through the system's sound server. The caller queues frames; a thread of the sound
// library takes them from a ring buffer and plays silence whenever the ring runs dry, so the
// stream never stops and no call here waits for the device.
#pragma once

#include <string>

const int kOutputRate = 44100;
const int kOutputChannels = 2;

enum class OutputState { closed, starting, playing, failed };

// Starts connecting to the sound server; returns at once. The state says when the stream is
// playing, or that it failed (audio_output_error says why).
void audio_output_open();
// Stops the stream and the sound library's thread; what was queued is dropped.
void audio_output_close();

OutputState audio_output_state();
// Why the output failed, once it has.
std::string audio_output_error();

// Frames queued in the ring and not yet handed to the server.
int audio_output_queued();
// Queues up to frames frames (as many as the ring has room for); returns how many it took.
int audio_output_write(const float* stereo, int frames);
// Drops every frame queued or waiting in the server that is not heard yet and queues these
// instead, so that the first of them is the next one heard.
void audio_output_restart(const float* stereo, int frames);
// Frames a frame queued now waits before it is heard: those in the ring, those in the server
// and the device's own latency. -1 while the server has not said yet.
long long audio_output_delay();
