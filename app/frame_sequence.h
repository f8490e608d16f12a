// Rendering many frames in one process: `--render OUT --frames N` writes frames K .. K+N-1
// (K from --first-frame) as PNG files named by OUT's frame number, or, with OUT "-", as a
// stream of binary PPM images on stdout for video tools. Frame i is drawn at exactly
// t = MS + i * 1000 / F, from its index, never from a clock or a sum.
#pragma once

#include "app/command_line.h"

#include <string>

// Renders the frames; returns the exit status (as --render, and 128 + the signal when an
// interrupt stopped it after the frames in hand).
int run_sequence(const CommandLine& line);
