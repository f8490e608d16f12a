// Holding time: Space pauses and resumes the time every shader input counts (t and the other
// tools' time inputs); while it is held, Left and Right step one frame (1/60 s) back and
// forth, with Shift one second. Keys are ignored while a slider's text is being typed.
// Without these keys the time is exactly what it always was.
#pragma once

#include "render/frame_time.h"

// The windowing library's codes for the keys.
const int kPauseKey = 32;       // Space
const int kStepBackKey = 263;   // Left
const int kStepOnKey = 262;     // Right

// Reads the time keys of this frame (the UI frame must have begun).
void check_time_keys();
