// The held time. Running time is the tick counter since start-up, as always, plus a shift
// that is 0 until time has been held once: resuming goes on from the held moment.
#include "render/frame_time.h"

#include "platform/tick_counter.h"

#include <cmath>

// All mutable state of this file.
int32_t start_tick = 0;
bool g_time_held = false;
static double g_held_ms = 0.0;   // the held time since start-up, before t_offset
static double g_shift_ms = 0.0;  // added to running time after a resume

// Milliseconds since start-up now, before t_offset, with the resume shift.
static double running_ms() {
    return static_cast<double>(static_cast<uint32_t>(get_tick_count() -
                                                     static_cast<uint32_t>(start_tick))) +
           g_shift_ms;
}

double shader_time_ms(const ShaderParams& params) {
    // Never held: exactly the time the shader has always had.
    if (!g_time_held && g_shift_ms == 0.0)
        return static_cast<double>(shifted_time(get_tick_count(), params.t_offset, start_tick));
    // The same 32-bit wrap as the running time: a negative shift gives the value the shader
    // would get running, not a negative one.
    const double wrap = 4294967296.0;
    double time = std::fmod((g_time_held ? g_held_ms : running_ms()) + params.t_offset, wrap);
    if (time < 0) time += wrap;
    return time < wrap ? time : 0.0;
}

void hold_time(bool held) {
    if (held == g_time_held) return;
    if (held) {
        g_held_ms = running_ms();
    } else {
        g_shift_ms += g_held_ms - running_ms();
    }
    g_time_held = held;
}

void step_held_time(double milliseconds) {
    g_held_ms += milliseconds;
    if (g_held_ms < 0.0) g_held_ms = 0.0;
}
