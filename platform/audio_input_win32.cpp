// The recording device through Windows' waveform audio: the default one (the wave mapper),
// 16-bit mono, read on a thread of its own that hands the driver a few short buffers in turn
// and copies each it has filled into a ring of the latest samples.
#include "platform/audio_input.h"

#include <windows.h>
#include <mmsystem.h>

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

// Samples in a buffer: 10 ms. The driver holds a few, so none is lost while one is copied.
static const int kBlockSamples = kAudioInputRate / 100;
static const int kBuffers = 4;

// The waveform audio's words for an error code.
static std::string error_text(MMRESULT code) {
    char text[MAXERRORLENGTH] = {0};
    waveInGetErrorTextA(code, text, sizeof text);
    return text;
}

static void capture(AudioInput* input) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = kAudioInputRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = kAudioInputRate * 2;
    HWAVEIN device = nullptr;
    MMRESULT code = waveInOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (code != MMSYSERR_NOERROR) {
        std::lock_guard<std::mutex> lock(input->mutex);
        input->error = "no recording device (" + error_text(code) + ")";
        return;
    }
    std::vector<short> memory(static_cast<size_t>(kBlockSamples * kBuffers));
    WAVEHDR headers[kBuffers] = {};
    for (int i = 0; i < kBuffers; ++i) {
        headers[i].lpData = reinterpret_cast<LPSTR>(memory.data() + i * kBlockSamples);
        headers[i].dwBufferLength = kBlockSamples * sizeof(short);
        waveInPrepareHeader(device, &headers[i], sizeof headers[i]);
        waveInAddBuffer(device, &headers[i], sizeof headers[i]);
    }
    code = waveInStart(device);
    if (code != MMSYSERR_NOERROR) {
        std::lock_guard<std::mutex> lock(input->mutex);
        input->error = "the recording does not start (" + error_text(code) + ")";
    }
    while (code == MMSYSERR_NOERROR && !input->stopping) {
        for (WAVEHDR& header : headers) {
            if (!(header.dwFlags & WHDR_DONE)) continue;
            const short* samples = reinterpret_cast<const short*>(header.lpData);
            const DWORD count = header.dwBytesRecorded / sizeof(short);
            {
                std::lock_guard<std::mutex> lock(input->mutex);
                for (DWORD i = 0; i < count; ++i) {
                    input->ring[input->next] = samples[i] / 32768.0f;
                    input->next = (input->next + 1) % input->ring.size();
                }
            }
            header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
            waveInAddBuffer(device, &header, sizeof header);
        }
        Sleep(5);
    }
    waveInReset(device);
    for (WAVEHDR& header : headers) waveInUnprepareHeader(device, &header, sizeof header);
    waveInClose(device);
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
