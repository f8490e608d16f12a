// Renders of one image drawn in parts: larger than one target holds (over 16384 pixels a
// side), averaging several jittered samples a pixel (--samples), or cut into parts of a
// size given (--tile-size). The parts are drawn with the same inputs as the whole image
// would be and written to the PNG band by band, so memory stays bounded by a band.
#pragma once

#include "app/command_line.h"
#include "platform/output_file.h"
#include "render/frame_cover.h"

#include <cstdint>
#include <vector>

// The largest side an image is drawn whole at.
const int kWholeImageSide = 16384;

// Draws part (the whole image when it covers it) line.samples times, each sample at its
// offset, at time_ms as frame number frame of a run at fps (a set's buffers advance with the
// first sample when advance is set), and leaves the average in average: RGB, bottom row
// first. sums is the room the samples are added up in. False when a draw failed (said).
bool draw_sampled(const CommandLine& line, const FrameCover& part, double time_ms, long long frame,
                  double fps, bool advance, std::vector<uint32_t>* sums, std::vector<unsigned char>* average);

// True when line's render is drawn in parts: set g_shifted_builds from it before building.
bool render_in_parts(const CommandLine& line);

// Draws the built shader's image of line at its time (frame number frame of a run at fps;
// a set whose passes keep state replays the frames before it first) in parts and writes it
// into output, finishing it. False, having said why, when it cannot be drawn or written; the
// output is abandoned then.
bool write_image_in_parts(const CommandLine& line, long long frame, double fps, OutputFile* output);
