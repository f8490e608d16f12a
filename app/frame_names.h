// A sequence's frames: their files (OUT with a frame number in place of its "%04d") and
// their times.
#pragma once

#include <string>

// Whether pattern holds a frame number: exactly one "%d" conversion, with only a zero flag
// and a width ("%d", "%04d"); "%%" stands for "%". False (with *error) when it holds any
// other conversion; *numbered false when it holds none.
bool check_frame_pattern(const std::string& pattern, bool* numbered, std::string* error);

// The pattern with the frame number in place (and "%%" as "%").
std::string frame_path(const std::string& pattern, long long frame);

// The time of frame index at fps frames a second from time_ms, in milliseconds.
double frame_time_ms(double time_ms, long long index, double fps);
