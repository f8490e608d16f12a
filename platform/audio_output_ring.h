// What the platforms' sound outputs share: the output's state and error, and the ring of
// stereo frames between the caller's thread (which writes, through audio_output_write) and
// the thread that hands frames to the device (which takes). Each side moves its own counter
// (frames since the ring was last emptied); emptying it moves both, so the platform holds its
// own lock against the taking thread while it does.
#pragma once

#include "platform/audio_output.h"

#include <string>

// Empties the ring (allocating it on first use) and clears the error; the state is not
// touched.
void output_ring_clear();
// The taking side: fills frames frames of out, from the ring while it has them, then with
// silence; returns how many came from the ring.
long long output_ring_take(float* out, long long frames);

void set_output_state(OutputState state);
// Fails the output with this reason, unless it has failed already.
void fail_output(const std::string& error);
