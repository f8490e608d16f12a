// An image to draw into and read from: a texture of its own behind a framebuffer of its own.
#pragma once

#include <GL/gl.h>

struct ImageTarget {
    GLuint texture = 0, framebuffer = 0;
    int width = 0, height = 0;
};

// True when the driver has what an image target needs (GL 3.0's framebuffers and blits) and
// the window's framebuffer is not multisampled (a blit into it would be refused).
bool image_targets_usable();

// Makes target width x height of internal_format (again when its size changed); false, with
// nothing made, when the driver refuses it. Leaves the window's framebuffer bound.
bool make_image_target(ImageTarget* target, int width, int height, GLenum internal_format);

// Deletes the target's texture and framebuffer, on the context they live in.
void delete_image_target(ImageTarget* target);

// Copies from into the whole of to, filtered linearly when the sizes differ; false when
// either is not made.
bool fit_image_target(const ImageTarget& from, const ImageTarget& to);

// Copies target into the rectangle x, y, width, height of the window's framebuffer, filtered
// linearly when the sizes differ.
void show_image_target(const ImageTarget& target, int x, int y, int width, int height);
