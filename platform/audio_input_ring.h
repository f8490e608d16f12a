// What the platforms' recording devices share: the input's state, between the capture thread
// (which keeps samples and says why it stopped) and the readers of audio_input.h.
#pragma once

#include "platform/audio_input.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AudioInput {
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::mutex mutex;  // guards everything below
    std::vector<float> ring = std::vector<float>(kAudioInputKept, 0.0f);
    size_t next = 0;  // where the next sample goes
    std::string error;
};

// The platform's capture, run on the input's own thread until input->stopping.
void capture_audio_input(AudioInput* input);

// On the capture thread: keeps these samples as the latest.
void keep_input_samples(AudioInput* input, const float* samples, int count);
// On the capture thread: why capturing cannot go on.
void set_input_error(AudioInput* input, const std::string& error);
