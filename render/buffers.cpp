// Buffers: each texture has a framebuffer of its own, attached once, so switching targets in
// a frame is one bind. Nothing is ever read back to the CPU.
#include "render/buffers.h"

#include "platform/gl_entry_points.h"
#include "platform/standard_streams.h"
#include "render/own_uniforms.h"
#include "source/isf.h"
#include "source/pass_set.h"

#include <GL/glext.h>

#include <cstdio>
#include <string>

struct Buffer {
    BufferNeeds needs;
    GLuint textures[2] = {0, 0};
    GLuint framebuffers[2] = {0, 0};
    int current = 0;  // the texture with the last finished frame
    int levels = 1;
    int width = 0, height = 0;
};

// The most texture memory the buffers may take (4 GiB): four self-reading buffers at 4096 x
// 4096 with mipmaps fit; a size that needs more is refused, not attempted, since a driver
// that gives it from system memory (Mesa's software renderer does) would take it from every
// other program, and drawing so many pixels frame after frame would take hours anyway.
static const long long kMaxBufferBytes = 4LL << 30;
// From this much on, the need is said before it is taken.
static const long long kNotedBufferBytes = 1LL << 30;

// All mutable state of this file.
static Buffer g_buffers[kMaxSetBuffers];
static int g_width = 0, g_height = 0;
static bool g_refused = false;                     // the last prepare_buffers failed
static int g_refused_width = 0, g_refused_height = 0;  // the size it failed for, said once

// The mipmap levels of a texture of this size.
static int levels_for(int width, int height) {
    int levels = 1;
    for (int side = width > height ? width : height; side > 1; side /= 2) ++levels;
    return levels;
}

// The bytes a buffer's textures take at its size.
static long long bytes_of(const Buffer& buffer) {
    const long long level0 =
        static_cast<long long>(buffer.width) * buffer.height * (buffer.needs.float_texels ? 16 : 4);
    const long long per_texture = buffer.levels > 1 ? level0 * 4 / 3 : level0;
    return per_texture * (buffer.needs.double_buffered ? 2 : 1);
}

// Bytes in gigabytes for a message: "1.5 GB".
static std::string gigabytes(long long bytes) {
    char text[32];
    snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / (1LL << 30));
    return text;
}

static void delete_buffer(Buffer* buffer) {
    for (int i = 0; i < 2; ++i) {
        if (buffer->framebuffers[i])
            gl_entry<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers")(1, &buffer->framebuffers[i]);
        if (buffer->textures[i]) glDeleteTextures(1, &buffer->textures[i]);
    }
    *buffer = Buffer{};
}

void release_buffers() {
    for (Buffer& buffer : g_buffers) delete_buffer(&buffer);
    g_width = g_height = 0;
}

// Makes one texture of a buffer, zeroed, with its framebuffer.
static bool make_texture(Buffer* buffer, int i, int width, int height) {
    glGenTextures(1, &buffer->textures[i]);
    glBindTexture(GL_TEXTURE_2D, buffer->textures[i]);
    gl_entry<PFNGLTEXSTORAGE2DPROC>("glTexStorage2D")(GL_TEXTURE_2D, buffer->levels,
                                                      buffer->needs.float_texels ? GL_RGBA32F : GL_RGBA8,
                                                      width, height);
    // Storage the driver cannot give (too little memory, a side beyond its largest) is an
    // error here, and no texture to draw into.
    const bool stored = glGetError() == GL_NO_ERROR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, buffer->levels - 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!stored) return false;
    const auto bind = gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    gl_entry<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers")(1, &buffer->framebuffers[i]);
    bind(GL_FRAMEBUFFER, buffer->framebuffers[i]);
    gl_entry<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D")(
        GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, buffer->textures[i], 0);
    const bool complete = gl_entry<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus")(
                              GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    return complete;
}

// The value of a number input named in a size ("$trailCount"): its control's, now.
static bool input_value(const std::string& name, double* value) {
    for (const OwnUniform& uniform : g_own_uniforms)
        if (uniform.name == name && uniform.shape.components == 1 && !uniform.shape.matrix) {
            *value = uniform.value[0];
            return true;
        }
    return false;
}

// A buffer's size from its needs and the image's size. A size that cannot be read was
// refused when the set was read (or names an input the shader does not use): the image's then.
static void size_of(const BufferNeeds& needs, int width, int height, int* buffer_width,
                    int* buffer_height) {
    *buffer_width = width;
    *buffer_height = height;
    std::string unused;
    if (!needs.width.empty()) isf_pass_size(needs.width, width, height, input_value, buffer_width, &unused);
    if (!needs.height.empty())
        isf_pass_size(needs.height, width, height, input_value, buffer_height, &unused);
}

bool prepare_buffers(const BufferNeeds needs[], int count, int width, int height) {
    bool same = width == g_width && height == g_height;
    for (int b = 0; b < kMaxSetBuffers && same; ++b) {
        const BufferNeeds want = b < count ? needs[b] : BufferNeeds{};
        const BufferNeeds& have = g_buffers[b].needs;
        same = want.used == have.used && want.double_buffered == have.double_buffered &&
               want.mipmapped == have.mipmapped && want.persistent == have.persistent &&
               want.float_texels == have.float_texels && want.width == have.width &&
               want.height == have.height;
        // A size given by an input follows its control.
        int buffer_width = 0, buffer_height = 0;
        if (same && want.used && (!want.width.empty() || !want.height.empty())) {
            size_of(want, width, height, &buffer_width, &buffer_height);
            same = buffer_width == g_buffers[b].width && buffer_height == g_buffers[b].height;
        }
    }
    if (same) return true;
    const bool said = width == g_refused_width && height == g_refused_height;
    release_buffers();
    // What the buffers need at this size, reckoned before any of it is taken.
    Buffer planned[kMaxSetBuffers];
    long long need = 0;
    int used = 0;
    for (int b = 0; b < count && b < kMaxSetBuffers; ++b) {
        Buffer& buffer = planned[b];
        buffer.needs = needs[b];
        if (!needs[b].used) continue;
        size_of(needs[b], width, height, &buffer.width, &buffer.height);
        buffer.levels = needs[b].mipmapped ? levels_for(buffer.width, buffer.height) : 1;
        need += bytes_of(buffer);
        ++used;
    }
    // Named by the image's size, or by their own sizes where a pass gives others.
    std::string what = std::to_string(used) + (used == 1 ? " buffer" : " buffers") + " at " +
                       std::to_string(width) + "x" + std::to_string(height);
    std::string sizes;
    bool all_float = true;
    for (int b = 0; b < count && b < kMaxSetBuffers; ++b) {
        const Buffer& buffer = planned[b];
        if (!buffer.needs.used) continue;
        all_float = all_float && buffer.needs.float_texels;
        const std::string size = std::to_string(buffer.width) + "x" + std::to_string(buffer.height);
        if (sizes.find(size) == std::string::npos) sizes += (sizes.empty() ? "" : ", ") + size;
    }
    if (sizes != std::to_string(width) + "x" + std::to_string(height) && !sizes.empty())
        what = (all_float ? "float buffers of " : "buffers of ") + sizes;
    g_refused = true;
    g_refused_width = width;
    g_refused_height = height;
    if (need > kMaxBufferBytes) {
        if (!said)
            print_text(stderr, "orvalis: %s need %s of texture memory, more than the %s the "
                       "workbench gives buffers: not drawn\n", what.c_str(), gigabytes(need).c_str(),
                       gigabytes(kMaxBufferBytes).c_str());
        return false;
    }
    if (need >= kNotedBufferBytes && !said)
        print_text(stderr, "orvalis: %s take %s of texture memory\n", what.c_str(),
                   gigabytes(need).c_str());
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    while (glGetError() != GL_NO_ERROR) {}  // what came before is not the buffers'
    bool made = true;
    int failed_width = width, failed_height = height;
    for (int b = 0; b < count && b < kMaxSetBuffers && made; ++b) {
        Buffer& buffer = g_buffers[b];
        buffer = planned[b];
        if (!buffer.needs.used) continue;
        for (int i = 0; i < (buffer.needs.double_buffered ? 2 : 1) && made; ++i)
            made = make_texture(&buffer, i, buffer.width, buffer.height);
        if (!made) {
            // The size of the buffer that failed, which a pass may give apart from the image's.
            failed_width = buffer.width;
            failed_height = buffer.height;
        }
    }
    gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer")(GL_FRAMEBUFFER,
                                                            static_cast<GLuint>(framebuffer));
    if (!made) {
        release_buffers();
        if (!said)
            print_text(stderr, "orvalis: the driver cannot draw into float buffers of %dx%d (%s, "
                       "%s of texture memory): not drawn\n", failed_width, failed_height,
                       what.c_str(), gigabytes(need).c_str());
        return false;
    }
    g_refused = false;
    g_refused_width = g_refused_height = 0;
    g_width = width;
    g_height = height;
    clear_buffers();
    return true;
}

bool buffers_refused() { return g_refused; }

// Zeroes the buffers (all, or those that do not persist).
static void zero_buffers(bool fleeting_only) {
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    const auto bind = gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    for (Buffer& buffer : g_buffers) {
        if (fleeting_only && (buffer.needs.persistent || !buffer.needs.used)) continue;
        for (int i = 0; i < 2; ++i) {
            if (!buffer.framebuffers[i]) continue;
            bind(GL_FRAMEBUFFER, buffer.framebuffers[i]);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        if (buffer.levels > 1 && buffer.textures[0]) {
            for (int i = 0; i < 2; ++i) {
                if (!buffer.textures[i]) continue;
                glBindTexture(GL_TEXTURE_2D, buffer.textures[i]);
                gl_entry<PFNGLGENERATEMIPMAPPROC>("glGenerateMipmap")(GL_TEXTURE_2D);
            }
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        buffer.current = 0;
    }
    bind(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
}

void clear_buffers() { zero_buffers(false); }

void clear_fleeting_buffers() { zero_buffers(true); }

GLuint buffer_texture(int buffer) {
    if (buffer < 0 || buffer >= kMaxSetBuffers) return 0;
    return g_buffers[buffer].textures[g_buffers[buffer].current];
}

GLuint buffer_framebuffer(int buffer) {
    if (buffer < 0 || buffer >= kMaxSetBuffers) return 0;
    return g_buffers[buffer].framebuffers[g_buffers[buffer].current];
}

// The texture a buffer's next frame is drawn into.
static int next_texture(const Buffer& buffer) {
    return buffer.needs.double_buffered ? 1 - buffer.current : buffer.current;
}

void begin_buffer_draw(int b) {
    const Buffer& buffer = g_buffers[b];
    gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer")(GL_FRAMEBUFFER,
                                                            buffer.framebuffers[next_texture(buffer)]);
    glViewport(0, 0, buffer.width, buffer.height);
}

void end_buffer_draw(int b) {
    Buffer& buffer = g_buffers[b];
    buffer.current = next_texture(buffer);
    if (buffer.levels > 1) {
        glBindTexture(GL_TEXTURE_2D, buffer.textures[buffer.current]);
        gl_entry<PFNGLGENERATEMIPMAPPROC>("glGenerateMipmap")(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

void buffer_size(int* width, int* height) {
    *width = g_width;
    *height = g_height;
}

void buffer_extent(int buffer, int* width, int* height) {
    const bool made = buffer >= 0 && buffer < kMaxSetBuffers;
    *width = made ? g_buffers[buffer].width : 0;
    *height = made ? g_buffers[buffer].height : 0;
}

long long buffer_memory_bytes() {
    long long bytes = 0;
    for (const Buffer& buffer : g_buffers)
        if (buffer.needs.used) bytes += bytes_of(buffer);
    return bytes;
}
