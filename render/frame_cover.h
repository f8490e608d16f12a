// How a frame's image is covered: whole, as today, or a part of it (a tile of an image larger
// than one target holds) and at a sub-pixel offset (one sample of several averaged). The one
// place that decides the tiles of an image and where each sample lies; every pass draws its
// rectangle through draw_cover_rectangle, so a part is drawn with the same inputs as the whole.
#pragma once

#include <GL/gl.h>

#include <vector>

// A part of an image of image_width x image_height: the pixels from x, y (bottom left) of
// width x height, drawn into a target of that size, with their centres moved by jitter_x,
// jitter_y pixels.
struct FrameCover {
    int image_width = 0, image_height = 0;
    int x = 0, y = 0, width = 0, height = 0;
    float jitter_x = 0.0f, jitter_y = 0.0f;
};

// The part the next draws cover; cover_whole_image() goes back to the whole (the default).
void set_frame_cover(const FrameCover& cover);
void cover_whole_image();
FrameCover frame_cover();

// True while a part or an offset is set: the programs drawn need their pixels shifted.
bool frame_cover_shifted();

// Draws the rectangle of the program in use over the cover: glRecti(1, 1, -1, -1) for the
// whole image; for a part, the whole image's rectangle placed so that the part fills the
// viewport, and the pixel shift uploaded to the program.
void draw_cover_rectangle(GLuint program);

// The offset of sample index of count, in pixels from the centre (each within half a pixel):
// sample 0 is the centre itself, the others spread evenly over the pixel.
void sample_offset(int index, int count, float* x, float* y);

// The parts an image is drawn in when no part may be larger than max_side a side and no
// band of rows hold more than max_pixels: row bands from the top of the image down (a band
// written as it is finished), each band cut across when the image is wider than max_side.
std::vector<FrameCover> image_tiles(int width, int height, int max_side, long long max_pixels);
