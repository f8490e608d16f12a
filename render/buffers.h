// The buffers passes draw into: float RGBA textures (32 bits a channel; or 8 bits, for an
// ISF buffer that is not FLOAT) the size of the image (or of an expression of it, "$WIDTH/2",
// that a pass gives), zero at start and whenever the size changes; one that does not persist
// is zero again at each frame's start. A buffer that a pass reads while it is drawn (its own
// last frame) has two textures, drawn into in turn; any other has one, so four float buffers
// at 1280x720 take under 60 MB.
#pragma once

#include <GL/gl.h>

#include <string>

// Per buffer: whether it is drawn at all, whether it needs a second texture, whether a reader
// samples its mipmaps.
struct BufferNeeds {
    bool used = false;
    bool double_buffered = false;
    bool mipmapped = false;
    bool persistent = true;     // false: zero at each frame's start
    bool float_texels = true;   // false: 8 bits a channel
    std::string width, height;  // expressions of the image's size; "" for the image's
};

// Makes the buffers for these needs at this size, all zero; nothing when they are already
// so (a set rebuilt with the same buffers keeps their state). The texture memory they need
// is reckoned first: over 4 GiB the size is refused, and from 1 GiB on the need is said.
// False, with a line on stderr (once for a size tried again and again), when the size is
// refused, when the driver cannot give the memory, or cannot draw into float textures.
bool prepare_buffers(const BufferNeeds needs[], int count, int width, int height);

// True when the last prepare_buffers failed: the frame drew nothing.
bool buffers_refused();

// Zeroes every buffer (a new start).
void clear_buffers();

// Zeroes the buffers that do not persist, at a frame's start.
void clear_fleeting_buffers();

// The texture that holds a buffer's last finished frame (0 for a buffer not made).
GLuint buffer_texture(int buffer);

// The framebuffer of that texture, to read the frame from.
GLuint buffer_framebuffer(int buffer);

// Binds buffer's framebuffer for drawing this frame's result, with the viewport its size.
void begin_buffer_draw(int buffer);
// Makes what was drawn the buffer's last finished frame, and its mipmaps when they are read.
void end_buffer_draw(int buffer);

// The image size the buffers were made for; 0 x 0 before any.
void buffer_size(int* width, int* height);

// A buffer's own size (0 x 0 for a buffer not made).
void buffer_extent(int buffer, int* width, int* height);

// The bytes of texture memory the buffers hold.
long long buffer_memory_bytes();

// Deletes every buffer.
void release_buffers();
