// The kept image: a texture the size of the viewport behind a framebuffer of its own, and the
// key it was drawn with: the values of every uniform the program has active, read back from
// GL after the frame's upload (so whatever the workbench sets, time, mouse, date, frame,
// controls, is compared without a list of its own), the viewport and the count of links.
#include "render/kept_image.h"

#include "platform/gl_entry_points.h"
#include "render/channels.h"
#include "render/image_target.h"
#include "render/passes.h"
#include "render/shader_program.h"
#include "source/contract_check.h"
#include "source/program_build.h"
#include "source/uniform_values.h"

#include <cstring>
#include <string>
#include <vector>

// One uniform value to read back: where, how many components, and which call reads it. A
// sampler's value is its texture unit; what the unit shows is still (a picture, a volume, a
// cube map) or not (the keyboard, a video, a sound), which its key tells.
enum class ValueKind { floats, ints, uints, sampler };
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
static ImageTarget g_target;
static bool g_have_image = false;  // the kept image is the last frame's inputs' image
static unsigned g_moving_reads = 0;  // counts the reads of a sampler showing something that moves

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

// True when the driver has the calls a kept image needs (image targets, and GL 3.0's unsigned
// uniforms: a GL 2 driver may lack them).
static bool driver_can_keep() {
    return image_targets_usable() && gl_get_proc_address("glGetUniformuiv") != nullptr;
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
        if (is_sampler_type(uniform.type)) {
            value.components = 1;
            value.kind = ValueKind::sampler;
        } else if (!value_shape(uniform.type, &value.components, &value.kind)) {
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
        } else if (value.kind == ValueKind::uints) {
            get_uints(g_program, value.location, bits);
        } else {
            // A unit showing a channel that moves (or no channel's) never reads the same twice.
            GLint unit = -1;
            get_ints(g_program, value.location, &unit);
            bits[0] = unit >= 0 && unit < kChannelCount && channel_is_still(unit)
                          ? static_cast<unsigned>(unit)
                          : 0x80000000u + ++g_moving_reads;
        }
        g_key.insert(g_key.end(), bits, bits + value.components);
    }
}

bool inputs_as_last_time() {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    read_key();
    const bool same = g_have_last && g_key == g_last_key && g_last_program == g_program &&
                      g_last_links == g_programs_linked &&
                      std::memcmp(viewport, g_last_viewport, sizeof viewport) == 0;
    g_have_last = true;
    g_last_key.swap(g_key);
    g_last_program = g_program;
    g_last_links = g_programs_linked;
    std::memcpy(g_last_viewport, viewport, sizeof viewport);
    return same;
}

void draw_keeping_image() {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Inputs that changed since the last frame are drawn straight to the window, as ever: a
    // shader that reads the time costs no more than before. Only the same inputs twice in a
    // row make an image worth keeping.
    const bool same = inputs_as_last_time();
    if (!same) g_have_image = false;
    if (!g_have_image) {
        ++g_image_draws;
        if (!same || !make_image_target(&g_target, viewport[2], viewport[3], GL_RGBA8)) {
            glRecti(1, 1, -1, -1);
            return;
        }
        // Drawn to the window as ever, then copied into the kept image: what the window shows
        // is what is kept, whatever the framebuffer's orientation.
        glRecti(1, 1, -1, -1);
        glBindTexture(GL_TEXTURE_2D, g_target.texture);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, viewport[0], viewport[1], viewport[2], viewport[3]);
        glBindTexture(GL_TEXTURE_2D, 0);
        g_have_image = true;
        return;
    }
    show_image_target(g_target, viewport[0], viewport[1], viewport[2], viewport[3]);
}

void forget_kept_image() {
    g_have_last = false;
    g_target = ImageTarget{};
    g_have_image = false;
}
