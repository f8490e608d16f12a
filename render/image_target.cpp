// Image targets: a texture and a framebuffer made together, and the blit that shows one.
#include "render/image_target.h"

#include "platform/gl_entry_points.h"

// Looks each entry point up by name before anything here calls one; a single absent name is enough
// for false.
bool image_targets_usable() {
    static const char* const kNeeded[] = {
        "glGenFramebuffers",      "glDeleteFramebuffers",     "glBindFramebuffer",
        "glFramebufferTexture2D", "glCheckFramebufferStatus", "glBlitFramebuffer",
    };
    for (const char* name : kNeeded)
        if (!gl_get_proc_address(name)) return false;
    GLint sample_buffers = 0;
    // GL answers this for the framebuffer bound for drawing, so the window's has to be bound when
    // this is asked.
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sample_buffers);
    return sample_buffers == 0;
}

// A zero name is skipped and the struct reset at the end, so an empty target, or one already
// deleted, can be passed again.
void delete_image_target(ImageTarget* target) {
    if (target->framebuffer)
        gl_entry<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers")(1, &target->framebuffer);
    if (target->texture) glDeleteTextures(1, &target->texture);
    *target = ImageTarget{};
}

bool make_image_target(ImageTarget* target, int width, int height, GLenum internal_format) {
    if (target->framebuffer && target->width == width && target->height == height) return true;
    // The old pair goes before the size is checked, so a width or height of 0 leaves the target
    // empty rather than at its former size.
    delete_image_target(target);
    if (width <= 0 || height <= 0) return false;
    glGenTextures(1, &target->texture);
    glBindTexture(GL_TEXTURE_2D, target->texture);
    // No pixels are passed, but GL still checks that the type is a valid one to go with GL_RGBA.
    const GLenum type = internal_format == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), width, height, 0, GL_RGBA,
                 type, nullptr);
    // The default minifying filter wants mipmaps; with level 0 alone the texture would be
    // incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl_entry<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers")(1, &target->framebuffer);
    const auto bind = gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    bind(GL_FRAMEBUFFER, target->framebuffer);
    gl_entry<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D")(
        GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->texture, 0);
    const bool complete = gl_entry<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus")(
                              GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Unbound before the outcome is acted on, so success and failure both return with the window's
    // framebuffer bound.
    bind(GL_FRAMEBUFFER, 0);
    target->width = width;
    target->height = height;
    if (!complete) delete_image_target(target);
    return complete;
}

bool fit_image_target(const ImageTarget& from, const ImageTarget& to) {
    if (!from.framebuffer || !to.framebuffer) return false;
    const auto bind = gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    bind(GL_READ_FRAMEBUFFER, from.framebuffer);
    bind(GL_DRAW_FRAMEBUFFER, to.framebuffer);
    // Equal sizes map pixel to pixel, so nearest copies them exactly; only a real scaling needs
    // blending.
    const bool same = from.width == to.width && from.height == to.height;
    gl_entry<PFNGLBLITFRAMEBUFFERPROC>("glBlitFramebuffer")(0, 0, from.width, from.height, 0, 0, to.width,
                                                            to.height, GL_COLOR_BUFFER_BIT,
                                                            same ? GL_NEAREST : GL_LINEAR);
    // GL_FRAMEBUFFER sets the read and draw bindings together, undoing both binds above.
    bind(GL_FRAMEBUFFER, 0);
    return true;
}

void show_image_target(const ImageTarget& target, int x, int y, int width, int height) {
    const auto bind = gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    bind(GL_READ_FRAMEBUFFER, target.framebuffer);
    bind(GL_DRAW_FRAMEBUFFER, 0);
    const bool same = target.width == width && target.height == height;
    // The blit takes corners, not sizes: 300 x 200 at (10, 20) ends at (310, 220).
    gl_entry<PFNGLBLITFRAMEBUFFERPROC>("glBlitFramebuffer")(
        0, 0, target.width, target.height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT,
        same ? GL_NEAREST : GL_LINEAR);
    bind(GL_FRAMEBUFFER, 0);
}
