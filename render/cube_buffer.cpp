// The Cube A buffer: two cube maps, each with a framebuffer that has the face being drawn
// attached in turn.
#include "render/cube_buffer.h"

#include "platform/gl_entry_points.h"
#include "platform/standard_streams.h"

#include <GL/glext.h>

// All mutable state of this file.
static GLuint g_textures[2] = {0, 0};
static GLuint g_framebuffers[2] = {0, 0};
static int g_current = 0;  // the cube map with the last finished frame
static bool g_mipmapped = false;

// Per face, the columns x, y, z of the turn: GL samples face +X at s = (-rz/|rx| + 1) / 2,
// t = (-ry/|rx| + 1) / 2, and likewise the others; a pixel at (s, t) of the face drawn
// is at x = 2s - 1, y = 2t - 1.
static const float kFaceTurns[6][9] = {
    {0, 0, -1, 0, -1, 0, 1, 0, 0},   // +X
    {0, 0, 1, 0, -1, 0, -1, 0, 0},   // -X
    {1, 0, 0, 0, 0, 1, 0, 1, 0},     // +Y
    {1, 0, 0, 0, 0, -1, 0, -1, 0},   // -Y
    {1, 0, 0, 0, -1, 0, 0, 0, 1},    // +Z
    {-1, 0, 0, 0, -1, 0, 0, 0, -1},  // -Z
};

// The face is not range-checked, so it must be 0 to 5. The pointer is into the constant table and
// stays valid. For +X, a pixel at x = 0.5, y = 0.25 gives 0.5 * (0, 0, -1) + 0.25 * (0, -1, 0) +
// (1, 0, 0) = (1, -0.25, -0.5).
const float* cube_face_turn(int face) { return kFaceTurns[face]; }

// Names go back to 0 once deleted, so a second call does nothing and prepare_cube_buffer can use
// this to undo a half-made set.
void release_cube_buffer() {
    for (int i = 0; i < 2; ++i) {
        if (g_framebuffers[i])
            gl_entry<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers")(1, &g_framebuffers[i]);
        if (g_textures[i]) glDeleteTextures(1, &g_textures[i]);
        g_framebuffers[i] = g_textures[i] = 0;
    }
    g_current = 0;
}

bool prepare_cube_buffer(bool mipmapped) {
    // Only a matching mipmap choice keeps the set; a change remakes both cube maps, and their
    // contents are lost.
    if (g_textures[0] && mipmapped == g_mipmapped) return true;
    release_cube_buffer();
    g_mipmapped = mipmapped;
    int levels = 1;
    // One level for each halving down to 1: 1024 takes ten halvings, so 11 levels.
    for (int side = kCubeBufferSide; mipmapped && side > 1; side /= 2) ++levels;
    // Takes an error left by earlier GL calls, so the check after the loop does not blame the
    // buffer for it.
    glGetError();
    for (int i = 0; i < 2; ++i) {
        glGenTextures(1, &g_textures[i]);
        glBindTexture(GL_TEXTURE_CUBE_MAP, g_textures[i]);
        // This storage cannot be resized afterwards, so another level count needs new textures.
        gl_entry<PFNGLTEXSTORAGE2DPROC>("glTexStorage2D")(GL_TEXTURE_CUBE_MAP, levels, GL_RGBA16F,
                                                          kCubeBufferSide, kCubeBufferSide);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, levels - 1);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        gl_entry<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers")(1, &g_framebuffers[i]);
    }
    if (glGetError() != GL_NO_ERROR) {
        print_text(stderr, "orvalis: the driver cannot give Cube A's buffer (%d x %d a face)\n",
                   kCubeBufferSide, kCubeBufferSide);
        release_cube_buffer();
        return false;
    }
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // New storage has undefined contents until cleared. g_mipmapped is set by now, so the smaller
    // levels are filled too.
    clear_cube_buffer();
    return true;
}

void clear_cube_buffer() {
    if (!g_textures[0]) return;
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    GLfloat clear[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glClearColor(0, 0, 0, 0);
    const auto bind = gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    const auto attach = gl_entry<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D");
    // Both are cleared: the next frame reads one while drawing into the other.
    for (int i = 0; i < 2; ++i) {
        bind(GL_FRAMEBUFFER, g_framebuffers[i]);
        for (int face = 0; face < 6; ++face) {
            attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                   GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), g_textures[i], 0);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    }
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    bind(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    g_current = 0;
    // The clears reach level 0 only; the smaller levels get their zeros from it here.
    if (g_mipmapped) {
        for (GLuint texture : g_textures) {
            glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
            gl_entry<PFNGLGENERATEMIPMAPPROC>("glGenerateMipmap")(GL_TEXTURE_CUBE_MAP);
        }
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
}

GLuint cube_buffer_texture() { return g_textures[g_current]; }

void begin_cube_face_draw(int face) {
    // With g_current 0, faces go into cube map 1 while cube_buffer_texture still gives 0, so a
    // pass never samples the texture it draws into.
    const int drawn = 1 - g_current;
    gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer")(GL_FRAMEBUFFER, g_framebuffers[drawn]);
    gl_entry<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D")(
        GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face),
        g_textures[drawn], 0);
    glViewport(0, 0, kCubeBufferSide, kCubeBufferSide);
}

// Call once, after all six faces: a second call would bring the older frame back.
void end_cube_buffer_draw() {
    g_current = 1 - g_current;
    if (!g_mipmapped) return;
    // The index has flipped already, so the mipmaps are built for the frame just finished.
    glBindTexture(GL_TEXTURE_CUBE_MAP, g_textures[g_current]);
    gl_entry<PFNGLGENERATEMIPMAPPROC>("glGenerateMipmap")(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}
