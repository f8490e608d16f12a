// The shader's time: the millisecond tick counter since start-up, shifted by the panel's
// t_offset, or a held time while time is held (Space); while held, it steps by frames.
// Without holding, the time is exactly what it always was.
#pragma once

#include "source/shader_params.h"

#include <cstdint>

// The tick counter's value read once at start-up; the time uniform counts from it.
extern int32_t start_tick;

// Milliseconds since start-up shifted by t_offset, for a tick counter reading of now. All
// in 32-bit wrap-around arithmetic, so the counter's wrap at 2^32 does not show.
inline uint32_t shifted_time(uint32_t now, int32_t t_offset, int32_t start) {
    return now + static_cast<uint32_t>(t_offset) - static_cast<uint32_t>(start);
}

// True while time is held.
extern bool g_time_held;

// The shader's time in milliseconds now: the millisecond tick counter shifted by t_offset
// since start-up, as always, or the held time (also shifted by t_offset) while held.
double shader_time_ms(const ShaderParams& params);

// Holds or releases time, and steps a held time by milliseconds (never below 0).
void hold_time(bool held);
void step_held_time(double milliseconds);
