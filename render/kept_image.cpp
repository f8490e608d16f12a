// The kept image: a texture the size of the viewport behind a framebuffer of its own, and the
// key it was drawn with: the values of every uniform the program has active, read back from
// GL after the frame's upload (so whatever the workbench sets, time, mouse, date, frame,
// controls, is compared without a list of its own), the viewport and the count of links.
#include "render/kept_image.h"

#include "platform/gl_entry_points.h"
#include "render/passes.h"
#include "render/shader_program.h"
#include "source/contract_check.h"
#include "source/program_build.h"
#include "source/uniform_values.h"

#include <cstring>
#include <string>
#include <vector>

// One uniform value to read back: where, how many components, and which call reads it.
enum class ValueKind { floats, ints, uints };
struct KeptValue {
    GLint location;
    int components;
    ValueKind kind;
};

// All mutable state of this file.
long long g_image_draws = 0;
static GLuint g_listed_program = 0;    // the program the values below were listed for
static long long g_listed_links = -1;  // g_programs_linked then
static bool g_keepable = false;
static std::vector<KeptValue> g_values;
static std::vector<unsigned> g_key, g_last_key;  // this frame's, and the last frame's
static GLint g_last_viewport[4] = {0, 0, 0, 0};
static long long g_last_links = -1;  // g_programs_linked at the last frame
static GLuint g_last_program = 0;
static bool g_have_last = false;
static GLuint g_texture = 0, g_framebuffer = 0;
static GLint g_target_size[2] = {0, 0};
static bool g_have_image = false;  // the kept image is the last frame's inputs' image

// Components and reading call of a uniform type (the shapes the controls know); false for a
// type whose image is not kept (samplers, images, doubles, matrices of other sizes).
static bool value_shape(GLenum type, int* components, ValueKind* kind) {
    UniformShape shape;
    if (!uniform_shape(type, &shape)) return false;
    *components = shape.components;
    *kind = shape.unsigned_integer ? ValueKind::uints
            : shape.integer || shape.boolean ? ValueKind::ints
                                             : ValueKind::floats;
    return true;
}

// True when the driver has the calls a kept image needs (GL 3.0's framebuffers and unsigned
// uniforms: a GL 2 driver may lack them) and the window's framebuffer is not multisampled (a
// copy from it, or a blit into it, would be refused).
static bool driver_can_keep() {
    static const char* const kNeeded[] = {
        "glGenFramebuffers",        "glDeleteFramebuffers", "glBindFramebuffer",
        "glFramebufferTexture2D",   "glCheckFramebufferStatus", "glBlitFramebuffer",
        "glGetUniformuiv",
    };
    for (const char* name : kNeeded)
        if (!gl_get_proc_address(name)) return false;
    GLint sample_buffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sample_buffers);
    return sample_buffers == 0;
}

// Lists the values of the program in use, once per program and link.
static void list_values() {
    if (g_listed_program == g_program && g_listed_links == g_programs_linked) return;
    g_listed_program = g_program;
    g_listed_links = g_programs_linked;
    g_values.clear();
    g_keepable = g_program != 0 && !multipass() && driver_can_keep();
    if (!g_keepable) return;
    const auto location_of = gl_entry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    for (const ActiveUniform& uniform : active_uniforms(g_program)) {
        KeptValue value{-1, 0, ValueKind::floats};
        if (!value_shape(uniform.type, &value.components, &value.kind)) {
            g_keepable = false;
            return;
        }
        // An array is listed by its first element ("name[0]"); each element has a location.
        std::string base = uniform.name;
        if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0) base.resize(base.size() - 3);
        for (GLint i = 0; i < uniform.size; ++i) {
            const std::string name = uniform.size > 1 ? base + "[" + std::to_string(i) + "]" : uniform.name;
            value.location = location_of(g_program, name.c_str());
            if (value.location >= 0) g_values.push_back(value);  // a built-in has none
        }
    }
}

bool image_may_be_kept() {
    list_values();
    return g_keepable;
}

// This frame's key: every listed value as its bits.
static void read_key() {
    const auto get_floats = gl_entry<PFNGLGETUNIFORMFVPROC>("glGetUniformfv");
    const auto get_ints = gl_entry<PFNGLGETUNIFORMIVPROC>("glGetUniformiv");
    const auto get_uints = gl_entry<PFNGLGETUNIFORMUIVPROC>("glGetUniformuiv");
    g_key.clear();
    for (const KeptValue& value : g_values) {
        unsigned bits[16] = {};
        if (value.kind == ValueKind::floats) {
            float floats[16] = {};
            get_floats(g_program, value.location, floats);
            std::memcpy(bits, floats, sizeof floats);
        } else if (value.kind == ValueKind::ints) {
            GLint ints[16] = {};
            get_ints(g_program, value.location, ints);
            std::memcpy(bits, ints, sizeof ints);
        } else {
            get_uints(g_program, value.location, bits);
        }
        g_key.insert(g_key.end(), bits, bits + value.components);
    }
}

// Deletes the texture and framebuffer, on the context they live in.
static void delete_target() {
    if (g_framebuffer) gl_entry<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers")(1, &g_framebuffer);
    if (g_texture) glDeleteTextures(1, &g_texture);
    g_framebuffer = 0;
    g_texture = 0;
    g_target_size[0] = g_target_size[1] = 0;
    g_have_image = false;
}

// Makes the texture and framebuffer the viewport's size (again when it changed).
static bool make_target(const GLint viewport[4]) {
    if (g_framebuffer && viewport[2] == g_target_size[0] && viewport[3] == g_target_size[1])
        return true;
    delete_target();
    glGenTextures(1, &g_texture);
    glBindTexture(GL_TEXTURE_2D, g_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, viewport[2], viewport[3], 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl_entry<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers")(1, &g_framebuffer);
    const auto bind = gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    bind(GL_FRAMEBUFFER, g_framebuffer);
    gl_entry<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D")(
        GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_texture, 0);
    const bool complete = gl_entry<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus")(
                              GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    bind(GL_FRAMEBUFFER, 0);
    g_target_size[0] = viewport[2];
    g_target_size[1] = viewport[3];
    if (!complete) delete_target();
    return complete;
}

void draw_keeping_image() {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    read_key();
    // Inputs that changed since the last frame are drawn straight to the window, as ever: a
    // shader that reads the time costs no more than before. Only the same inputs twice in a
    // row make an image worth keeping.
    const bool same = g_have_last && g_key == g_last_key && g_last_program == g_program &&
                      g_last_links == g_programs_linked &&
                      std::memcmp(viewport, g_last_viewport, sizeof viewport) == 0;
    g_have_last = true;
    g_last_key.swap(g_key);
    g_last_program = g_program;
    g_last_links = g_programs_linked;
    std::memcpy(g_last_viewport, viewport, sizeof viewport);
    if (!same) g_have_image = false;
    const auto bind = gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    if (!g_have_image) {
        ++g_image_draws;
        if (!same || viewport[2] <= 0 || viewport[3] <= 0 || !make_target(viewport)) {
            glRecti(1, 1, -1, -1);
            return;
        }
        // Drawn to the window as ever, then copied into the kept image: what the window shows
        // is what is kept, whatever the framebuffer's orientation.
        glRecti(1, 1, -1, -1);
        glBindTexture(GL_TEXTURE_2D, g_texture);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, viewport[0], viewport[1], viewport[2], viewport[3]);
        glBindTexture(GL_TEXTURE_2D, 0);
        g_have_image = true;
        return;
    }
    bind(GL_READ_FRAMEBUFFER, g_framebuffer);
    bind(GL_DRAW_FRAMEBUFFER, 0);
    gl_entry<PFNGLBLITFRAMEBUFFERPROC>("glBlitFramebuffer")(
        0, 0, viewport[2], viewport[3], viewport[0], viewport[1], viewport[0] + viewport[2],
        viewport[1] + viewport[3], GL_COLOR_BUFFER_BIT, GL_NEAREST);
    bind(GL_FRAMEBUFFER, 0);
}

void forget_kept_image() {
    g_have_last = false;
    g_framebuffer = 0;
    g_texture = 0;
    g_target_size[0] = g_target_size[1] = 0;
    g_have_image = false;
}
