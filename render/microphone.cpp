// The microphone: one capture for the whole program, and its failure said once.
#include "render/microphone.h"

#include "platform/standard_streams.h"

#include <cstdio>

// All mutable state of this file.
static bool g_render = false;
static AudioInput* g_input = nullptr;
static bool g_failure_said = false;  // once a program, however often it is opened

void read_no_microphone(bool render) { g_render = render; }

// Says why there is no microphone, the first time only.
static void say_failure(const std::string& why) {
    if (g_failure_said) return;
    g_failure_said = true;
    print_text(stderr, "orvalis: warning: the microphone is silent: %s\n", why.c_str());
}

void open_microphone() {
    if (g_render) {
        say_failure("only the window reads it (a render must repeat)");
        return;
    }
    if (g_input && !audio_input_error(g_input).empty()) {
        stop_audio_input(g_input);
        g_input = nullptr;
    }
    if (!g_input) g_input = start_audio_input();
}

void microphone_samples(float* samples, int count) {
    if (g_render || !g_input) {
        for (int i = 0; i < count; ++i) samples[i] = 0.0f;
        return;
    }
    latest_audio_input(g_input, samples, count);
    const std::string error = audio_input_error(g_input);
    if (!error.empty()) say_failure(error);
}

void close_microphone() {
    stop_audio_input(g_input);
    g_input = nullptr;
}
