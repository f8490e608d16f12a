// The recording device through the PulseAudio server (or PipeWire's, which speaks its
// protocol): its default source, read by the simple API on a thread of its own, a short block
// at a time, into a ring of the latest samples.
#include "platform/audio_input.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <mutex>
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

// Samples read at a time: 10 ms, so the texture lags the sound by about that much and a stop
// waits no longer.
static const int kBlockSamples = kAudioInputRate / 100;

static void capture(AudioInput* input) {
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = kAudioInputRate;
    spec.channels = 1;
    // Fragments of a block, so the server hands each block on as soon as it is recorded.
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(kBlockSamples * sizeof(float));
    int code = 0;
    pa_simple* stream = pa_simple_new(nullptr, "orvalis", PA_STREAM_RECORD, nullptr, "microphone",
                                      &spec, nullptr, &attributes, &code);
    if (!stream) {
        std::lock_guard<std::mutex> lock(input->mutex);
        input->error = std::string("no recording device (PulseAudio: ") + pa_strerror(code) + ")";
        return;
    }
    float block[kBlockSamples];
    while (!input->stopping) {
        if (pa_simple_read(stream, block, sizeof block, &code) < 0) {
            std::lock_guard<std::mutex> lock(input->mutex);
            input->error = std::string("the recording stopped (PulseAudio: ") + pa_strerror(code) + ")";
            break;
        }
        std::lock_guard<std::mutex> lock(input->mutex);
        for (float sample : block) {
            input->ring[input->next] = sample;
            input->next = (input->next + 1) % input->ring.size();
        }
    }
    pa_simple_free(stream);
}

AudioInput* start_audio_input() {
    AudioInput* input = new AudioInput;
    input->thread = std::thread(capture, input);
    return input;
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
