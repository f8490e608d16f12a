// The recording device through Windows' waveform audio: the default one (the wave mapper),
// 16-bit mono, read on a thread of its own that hands the driver a few short buffers in turn
// and copies each it has filled into a ring of the latest samples.
#include "platform/audio_input_ring.h"

#include <windows.h>
#include <mmsystem.h>

// Samples in a buffer: 10 ms. The driver holds a few, so none is lost while one is copied.
static const int kBlockSamples = kAudioInputRate / 100;
static const int kBuffers = 4;

// The waveform audio's words for an error code.
static std::string error_text(MMRESULT code) {
    char text[MAXERRORLENGTH] = {0};
    waveInGetErrorTextA(code, text, sizeof text);
    return text;
}

void capture_audio_input(AudioInput* input) {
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
        set_input_error(input, "no recording device (" + error_text(code) + ")");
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
    if (code != MMSYSERR_NOERROR)
        set_input_error(input, "the recording does not start (" + error_text(code) + ")");
    float converted[kBlockSamples];
    while (code == MMSYSERR_NOERROR && !input->stopping) {
        for (WAVEHDR& header : headers) {
            if (!(header.dwFlags & WHDR_DONE)) continue;
            const short* samples = reinterpret_cast<const short*>(header.lpData);
            const int count = static_cast<int>(header.dwBytesRecorded / sizeof(short));
            for (int i = 0; i < count && i < kBlockSamples; ++i) converted[i] = samples[i] / 32768.0f;
            keep_input_samples(input, converted, count < kBlockSamples ? count : kBlockSamples);
            header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
            waveInAddBuffer(device, &header, sizeof header);
        }
        Sleep(5);
    }
    waveInReset(device);
    for (WAVEHDR& header : headers) waveInUnprepareHeader(device, &header, sizeof header);
    waveInClose(device);
}
