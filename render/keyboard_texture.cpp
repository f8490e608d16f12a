// The keyboard textures: one state of 4 rows of 256 bytes (255 for set), uploaded into both
// textures when it changed and a texture is bound. Nearest filtering and clamped edges: a
// texel is a key, never a blend of two.
#include "render/keyboard_texture.h"

#include <GL/glext.h>

const char* const kKeyboardChannel = "keyboard";

// All mutable state of this file: the rows, whether they changed since the textures got them,
// the textures, and whether the frame being drawn and the last one read the keyboard.
static unsigned char g_rows[4][kKeyCodes] = {};
static bool g_changed = true;
static GLuint g_texture = 0;
static GLuint g_texture_released = 0;
static bool g_read_now = false;
static bool g_read_last = false;

enum { kDownRow, kPressedRow, kToggleRow, kReleasedRow };

void press_shader_key(int code) {
    if (code <= 0 || code >= kKeyCodes || g_rows[kDownRow][code]) return;  // repeats are no news
    g_rows[kDownRow][code] = 255;
    g_rows[kPressedRow][code] = 255;
    g_rows[kToggleRow][code] = static_cast<unsigned char>(255 - g_rows[kToggleRow][code]);
    g_changed = true;
}

void release_shader_key(int code) {
    if (code <= 0 || code >= kKeyCodes || !g_rows[kDownRow][code]) return;
    g_rows[kDownRow][code] = 0;
    g_rows[kReleasedRow][code] = 255;
    g_changed = true;
}

void release_all_shader_keys() {
    for (int code = 1; code < kKeyCodes; ++code) release_shader_key(code);
}

// A texture of so many rows of the state.
static GLuint make_texture(int rows) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kKeyCodes, rows, 0, GL_RED, GL_UNSIGNED_BYTE, g_rows);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// Gives the textures that exist the state, when it changed. The caller's texture binding is
// kept: it may be binding textures unit by unit.
static void bring_up_to_date() {
    g_read_now = true;
    if (!g_changed) return;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLuint textures[2] = {g_texture, g_texture_released};
    const int rows[2] = {3, 4};
    for (int i = 0; i < 2; ++i) {
        if (!textures[i]) continue;
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kKeyCodes, rows[i], GL_RED, GL_UNSIGNED_BYTE, g_rows);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    g_changed = false;
}

GLuint keyboard_texture() {
    if (!g_texture) {
        g_texture = make_texture(3);
        g_changed = true;  // the other texture may be behind
    }
    bring_up_to_date();
    return g_texture;
}

GLuint keyboard_texture_released() {
    if (!g_texture_released) {
        g_texture_released = make_texture(4);
        g_changed = true;
    }
    bring_up_to_date();
    return g_texture_released;
}

bool end_keyboard_frame() {
    static const int kNewsRows[] = {kPressedRow, kReleasedRow};
    for (int row : kNewsRows) {
        for (unsigned char& key : g_rows[row]) {
            g_changed = g_changed || key != 0;
            key = 0;
        }
    }
    g_read_last = g_read_now;
    g_read_now = false;
    return g_read_last;
}

bool shader_reads_keyboard() { return g_read_last; }

void forget_keyboard_textures() {
    g_texture = g_texture_released = 0;
    g_changed = true;
}
