// The recording device through the PulseAudio server (or PipeWire's, which speaks its
// protocol): its default source, read by the simple API on a thread of its own, a short block
// at a time, into a ring of the latest samples.
#include "platform/audio_input_ring.h"

#include <pulse/error.h>
#include <pulse/simple.h>

// Samples read at a time: 10 ms, so the texture lags the sound by about that much and a stop
// waits no longer.
static const int kBlockSamples = kAudioInputRate / 100;

void capture_audio_input(AudioInput* input) {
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
        set_input_error(input, std::string("no recording device (PulseAudio: ") + pa_strerror(code) + ")");
        return;
    }
    float block[kBlockSamples];
    while (!input->stopping) {
        if (pa_simple_read(stream, block, sizeof block, &code) < 0) {
            set_input_error(input, std::string("the recording stopped (PulseAudio: ") + pa_strerror(code) + ")");
            break;
        }
        keep_input_samples(input, block, kBlockSamples);
    }
    pa_simple_free(stream);
}
