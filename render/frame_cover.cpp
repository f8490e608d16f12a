// Frame covers: the state the passes draw with, the rectangle for a part, sample offsets
// and the tiles of an image.
#include "render/frame_cover.h"

#include "platform/gl_entry_points.h"
#include "source/fragment_shift.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// All mutable state of this file.
static FrameCover g_cover;
static bool g_shifted = false;
static bool g_shift_used = false;  // a program may still hold a shift of an earlier draw

void set_frame_cover(const FrameCover& cover) {
    g_cover = cover;
    g_shifted = cover.x != 0 || cover.y != 0 || cover.width != cover.image_width ||
                cover.height != cover.image_height || cover.jitter_x != 0.0f || cover.jitter_y != 0.0f;
    g_shift_used = g_shift_used || g_shifted;
}

void cover_whole_image() {
    g_cover = FrameCover{};
    g_shifted = false;
}

FrameCover frame_cover() { return g_cover; }

bool frame_cover_shifted() { return g_shifted; }

// True when the context sets viewports at fractions of a pixel (GL 4.1's viewport arrays).
static bool fractional_viewports() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (version && sscanf(version, "%d.%d", &major, &minor) == 2 && (major > 4 || (major == 4 && minor >= 1)))
        return true;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions && strstr(extensions, "GL_ARB_viewport_array") != nullptr;
}

// Gives the program's shift uniform (when it has one) its value.
static void upload_shift(GLuint program, float x, float y) {
    const GLint shift = gl_entry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation")(
        program, kFragmentShiftUniform);
    if (shift >= 0) gl_entry<PFNGLUNIFORM2FPROC>("glUniform2f")(shift, x, y);
}

void draw_cover_rectangle(GLuint program) {
    if (!g_shifted) {
        // The whole image at the pixels' centres (the window's every frame): nothing to look
        // up, but a program given a shift for an earlier sample has it taken back.
        if (g_shift_used) upload_shift(program, 0.0f, 0.0f);
        glRecti(1, 1, -1, -1);
        return;
    }
    // The fragment at the part's pixel (i, j) is the whole image's pixel (x + i, y + j) seen
    // jitter away from its centre: gl_FragCoord is shifted by that much, and the image's own
    // rectangle drawn as far the other way, so that what the vertex shader gives its corners
    // is interpolated between the same corners as in the whole image.
    const float shift_x = static_cast<float>(g_cover.x) + g_cover.jitter_x;
    const float shift_y = static_cast<float>(g_cover.y) + g_cover.jitter_y;
    upload_shift(program, shift_x, shift_y);
    GLint viewport[4] = {0, 0, 0, 0};
    GLint largest[2] = {0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largest);
    static const bool fractional = fractional_viewports();
    if (g_cover.image_width <= largest[0] && g_cover.image_height <= largest[1]) {
        if (fractional) {
            gl_entry<PFNGLVIEWPORTINDEXEDFPROC>("glViewportIndexedf")(
                0, -shift_x, -shift_y, static_cast<float>(g_cover.image_width),
                static_cast<float>(g_cover.image_height));
        } else {  // whole pixels only: the vertex shader's outputs are not jittered
            glViewport(-g_cover.x, -g_cover.y, g_cover.image_width, g_cover.image_height);
        }
        glRecti(1, 1, -1, -1);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        return;
    }
    // An image wider or taller than any viewport: the rectangle itself is placed, so the
    // vertex shader's outputs are those of far corners (the same for what it only passes
    // on, close for what it computes otherwise).
    const double w = g_cover.width, h = g_cover.height;
    const double left = -1.0 - 2.0 * shift_x / w;
    const double bottom = -1.0 - 2.0 * shift_y / h;
    const double right = left + 2.0 * g_cover.image_width / w;
    const double top = bottom + 2.0 * g_cover.image_height / h;
    // Drawn as glRecti(1, 1, -1, -1) is: from the top right to the bottom left.
    glRectd(right, top, left, bottom);
}

void sample_offset(int index, int count, float* x, float* y) {
    *x = *y = 0.0f;
    if (count <= 1 || index <= 0) return;
    // The plastic constant's sequence (R2): evenly spread for any count, and its first
    // point (index 0) the centre.
    // Kept a little inside the pixel: a point on the image's very edge, snapped to the
    // rasteriser's sub-pixel grid, would fall outside the rectangle and read the clear colour.
    // On that grid too (1/256 of a pixel): a part's place plus the offset is then exact in
    // floats, so a part's samples fall where the whole image's do.
    const double g = 1.32471795724474602596;
    const double a = 1.0 / g, b = 1.0 / (g * g), inside = 0.98, grid = 256.0;
    *x = static_cast<float>(std::round((std::fmod(0.5 + a * index, 1.0) - 0.5) * inside * grid) / grid);
    *y = static_cast<float>(std::round((std::fmod(0.5 + b * index, 1.0) - 0.5) * inside * grid) / grid);
}

std::vector<FrameCover> image_tiles(int width, int height, int max_side, long long max_pixels) {
    // Every part starts at even coordinates from the bottom left, as the whole image's 2 x 2
    // blocks of pixels do: derivatives (dFdx, fwidth) and the mipmap level a texture read
    // takes are reckoned over those blocks, so they are the whole image's too.
    const int even_side = std::max(2, max_side - max_side % 2);
    const int tile_width = std::min(width, even_side);
    const long long rows_by_pixels = std::max(2LL, max_pixels / width);
    int band = static_cast<int>(std::min<long long>({height, even_side, rows_by_pixels}));
    if (band < height) band = std::max(2, band - band % 2);
    std::vector<int> bottoms;  // of the bands, from the bottom up
    for (int y = 0; y < height; y += band) bottoms.push_back(y);
    std::vector<FrameCover> tiles;
    for (size_t i = bottoms.size(); i-- > 0;) {  // written from the top down
        const int rows = std::min(band, height - bottoms[i]);
        for (int x = 0; x < width; x += tile_width) {
            FrameCover tile;
            tile.image_width = width;
            tile.image_height = height;
            tile.x = x;
            tile.y = bottoms[i];
            tile.width = std::min(tile_width, width - x);
            tile.height = rows;
            tiles.push_back(tile);
        }
    }
    return tiles;
}
