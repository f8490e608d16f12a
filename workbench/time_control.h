// Holding time: Space pauses and resumes the time every shader input counts (t and the other
// tools' time inputs); while it is held, Left and Right step one frame (1/60 s) back and
// forth, with Shift one second. Keys are ignored while a slider's text is being typed.
// Without these keys the time is exactly what it always was.
#pragma once

#include "workbench/shader_params.h"

// The windowing library's codes for the keys.
const int kPauseKey = 32;       // Space
const int kStepBackKey = 263;   // Left
const int kStepOnKey = 262;     // Right

// True while time is held.
extern bool g_time_held;

// Reads the time keys of this frame (the UI frame must have begun).
void check_time_keys();

// The shader's time in milliseconds now: the millisecond tick counter shifted by t_offset
// since start-up, as always, or the held time (also shifted by t_offset) while held.
double shader_time_ms(const ShaderParams& params);

// Holds or releases time, and steps a held time by milliseconds (never below 0).
void hold_time(bool held);
void step_held_time(double milliseconds);
