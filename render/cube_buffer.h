// Shadertoy's Cube A buffer: a cube map of half floats, 1024 a face, that its pass draws into
// face by face every frame. Two of them are drawn into in turn, so the pass reads its own last
// frame while every pass after it reads this frame's. Zero at start.
#pragma once

#include <GL/gl.h>

// The side of a face.
const int kCubeBufferSide = 1024;

// Makes the buffer, zero; nothing when it is made already (a rebuilt set keeps its state).
// mipmapped: a reader samples its mipmaps. False, with a line on stderr, when the driver
// cannot give it.
bool prepare_cube_buffer(bool mipmapped);

// Zeroes it (a new start).
void clear_cube_buffer();

// The cube map holding the last finished frame; 0 when there is none.
GLuint cube_buffer_texture();

// Binds the face (0 to 5: +X, -X, +Y, -Y, +Z, -Z) of this frame's cube map for drawing, with
// the viewport its size.
void begin_cube_face_draw(int face);

// The turn from a pixel's place on a face (x, y from -1 to 1, and 1) to the direction through
// it, as GL samples that face: 9 numbers, column by column.
const float* cube_face_turn(int face);

// Makes what was drawn in the six faces the last finished frame (and its mipmaps when read).
void end_cube_buffer_draw();

// Deletes it.
void release_cube_buffer();
