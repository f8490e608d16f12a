// Sound output through Windows' waveOut: a thread of ours keeps kBlocks blocks queued to the
// device, each filled from a ring buffer the caller fills, with silence for whatever the ring
// lacks. The device's played position (waveOutGetPosition) against the frames handed to it
// gives the delay.
#include "platform/audio_output_ring.h"

#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>

#include <atomic>
#include <vector>

static const int kBlockFrames = kOutputRate / 50;  // 20 ms
static const int kBlocks = 4;
// All mutable state of this file. The ring (audio_output_ring.h) is taken from on our thread;
// a restart, which empties it, and every waveOut call hold g_lock.
static HWAVEOUT g_device = nullptr;
static HANDLE g_done = nullptr;     // set by the device when a block has played
static HANDLE g_thread = nullptr;
static std::atomic<bool> g_stopping{false};
static CRITICAL_SECTION g_lock;
static WAVEHDR g_headers[kBlocks];
static std::vector<float> g_blocks[kBlocks];
static long long g_handed = 0;  // frames handed to the device since its last reset

static std::string device_error(const char* what, MMRESULT result) {
    char text[MAXERRORLENGTH] = {};
    waveOutGetErrorTextA(result, text, MAXERRORLENGTH);
    return std::string(what) + ": " + text;
}

// Holding g_lock: fills the block from the ring, then silence, and hands it to the device.
static void queue_block(int index) {
    WAVEHDR& header = g_headers[index];
    output_ring_take(g_blocks[index].data(), kBlockFrames);
    header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    waveOutWrite(g_device, &header, sizeof header);
    g_handed += kBlockFrames;
}

// Our thread: each block the device has played goes back, refilled.
static DWORD WINAPI keep_queued(void*) {
    while (!g_stopping) {
        WaitForSingleObject(g_done, 100);
        EnterCriticalSection(&g_lock);
        for (int i = 0; i < kBlocks && !g_stopping; ++i)
            if (g_headers[i].dwFlags & WHDR_DONE) queue_block(i);
        LeaveCriticalSection(&g_lock);
    }
    return 0;
}

void audio_output_open() {
    if (audio_output_state() != OutputState::closed) return;
    output_ring_clear();
    g_stopping = false;
    InitializeCriticalSection(&g_lock);
    g_done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    format.nChannels = kOutputChannels;
    format.nSamplesPerSec = kOutputRate;
    format.wBitsPerSample = 32;
    format.nBlockAlign = static_cast<WORD>(kOutputChannels * sizeof(float));
    format.nAvgBytesPerSec = kOutputRate * format.nBlockAlign;
    const MMRESULT opened = waveOutOpen(&g_device, WAVE_MAPPER, &format,
                                        reinterpret_cast<DWORD_PTR>(g_done), 0, CALLBACK_EVENT);
    if (opened != MMSYSERR_NOERROR) {
        g_device = nullptr;
        fail_output(device_error("no sound device", opened));
        return;
    }
    EnterCriticalSection(&g_lock);
    g_handed = 0;
    for (int i = 0; i < kBlocks; ++i) {
        g_blocks[i].assign(static_cast<size_t>(kBlockFrames) * kOutputChannels, 0.0f);
        g_headers[i] = WAVEHDR{};
        g_headers[i].lpData = reinterpret_cast<LPSTR>(g_blocks[i].data());
        g_headers[i].dwBufferLength = kBlockFrames * format.nBlockAlign;
        waveOutPrepareHeader(g_device, &g_headers[i], sizeof g_headers[i]);
        queue_block(i);
    }
    LeaveCriticalSection(&g_lock);
    g_thread = CreateThread(nullptr, 0, keep_queued, nullptr, 0, nullptr);
    if (!g_thread) {
        fail_output("the sound thread cannot start");
        return;
    }
    set_output_state(OutputState::playing);
}

void audio_output_close() {
    if (audio_output_state() == OutputState::closed) return;
    g_stopping = true;
    if (g_thread) {
        SetEvent(g_done);
        WaitForSingleObject(g_thread, INFINITE);
        CloseHandle(g_thread);
        g_thread = nullptr;
    }
    if (g_device) {
        waveOutReset(g_device);
        for (WAVEHDR& header : g_headers) waveOutUnprepareHeader(g_device, &header, sizeof header);
        waveOutClose(g_device);
        g_device = nullptr;
    }
    if (g_done) CloseHandle(g_done);
    g_done = nullptr;
    DeleteCriticalSection(&g_lock);
    set_output_state(OutputState::closed);
}

void audio_output_restart(const float* stereo, int frames) {
    if (audio_output_state() != OutputState::playing) return;
    EnterCriticalSection(&g_lock);
    output_ring_clear();
    audio_output_write(stereo, frames);
    // Every block comes back marked done, and the position starts again from 0.
    waveOutReset(g_device);
    g_handed = 0;
    for (int i = 0; i < kBlocks; ++i) queue_block(i);
    LeaveCriticalSection(&g_lock);
}

long long audio_output_delay() {
    if (audio_output_state() != OutputState::playing) return -1;
    EnterCriticalSection(&g_lock);
    MMTIME time{};
    time.wType = TIME_SAMPLES;
    const MMRESULT result = waveOutGetPosition(g_device, &time, sizeof time);
    const long long handed = g_handed;
    const long long queued = audio_output_queued();
    LeaveCriticalSection(&g_lock);
    if (result != MMSYSERR_NOERROR || time.wType != TIME_SAMPLES) return -1;
    const long long waiting = handed - static_cast<long long>(time.u.sample);
    return queued + (waiting > 0 ? waiting : 0);
}
