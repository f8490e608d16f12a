// The recording device's calls that are the same on every platform: the thread that runs the
// platform's capture, and the ring of the latest samples it keeps.
#include "platform/audio_input_ring.h"

AudioInput* start_audio_input() {
    AudioInput* input = new AudioInput;
    input->thread = std::thread(capture_audio_input, input);
    return input;
}

void keep_input_samples(AudioInput* input, const float* samples, int count) {
    std::lock_guard<std::mutex> lock(input->mutex);
    for (int i = 0; i < count; ++i) {
        input->ring[input->next] = samples[i];
        input->next = (input->next + 1) % input->ring.size();
    }
}

void set_input_error(AudioInput* input, const std::string& error) {
    std::lock_guard<std::mutex> lock(input->mutex);
    input->error = error;
}

void latest_audio_input(AudioInput* input, float* samples, int count) {
    std::lock_guard<std::mutex> lock(input->mutex);
    const size_t size = input->ring.size();
    for (int i = 0; i < count; ++i)
        samples[i] = input->ring[(input->next + size - static_cast<size_t>(count) + static_cast<size_t>(i)) % size];
}

std::string audio_input_error(AudioInput* input) {
    std::lock_guard<std::mutex> lock(input->mutex);
    return input->error;
}

void stop_audio_input(AudioInput* input) {
    if (!input) return;
    input->stopping = true;
    input->thread.join();
    delete input;
}
