// Rendering many frames in one process: `--render OUT --frames N` writes frames K .. K+N-1
// (K from --first-frame) as PNG files named by OUT's frame number, or, with OUT "-", as a
// stream of binary PPM images on stdout for video tools. Frame i is drawn at exactly
// t = MS + i * 1000 / F, from its index, never from a clock or a sum.
#pragma once

#include "app/command_line.h"

#include <string>

// Whether pattern holds a frame number: exactly one "%d" conversion, with only a zero flag
// and a width ("%d", "%04d"); "%%" stands for "%". False (with *error) when it holds any
// other conversion; *numbered false when it holds none.
bool check_frame_pattern(const std::string& pattern, bool* numbered, std::string* error);

// The pattern with the frame number in place (and "%%" as "%").
std::string frame_path(const std::string& pattern, long long frame);

// The time of frame index at fps frames a second from time_ms, in milliseconds.
double frame_time_ms(double time_ms, long long index, double fps);

// Renders the frames; returns the exit status (as --render, and 128 + the signal when an
// interrupt stopped it after the frames in hand).
int run_sequence(const CommandLine& line);
