// Channel images: decoded with libpng's simplified reader from a regular file only, uploaded
// with mipmaps. Textures are made anew for every build, since a save may name other images.
#include "render/channels.h"

#include "platform/gl_entry_points.h"
#include "platform/regular_file.h"
#include "source/source_files.h"

#include <GL/glext.h>
#include <png.h>

#include <cctype>
#include <cerrno>
#include <cstring>

// A decoded image, rows bottom first.
struct ChannelImage {
    std::vector<unsigned char> rgba;
    int width = 0, height = 0;
};

// All mutable state of this file.
std::string g_channel_option[kChannelCount];
static ChannelImage g_option_images[kChannelCount];  // the command line's, decoded
static GLuint g_textures[kChannelCount] = {0, 0, 0, 0};
static int g_sizes[kChannelCount][2] = {};
static bool g_named[kChannelCount] = {false, false, false, false};

// The largest image taken, per side: what GL implementations guarantee and far more than a
// channel needs.
static const int kMaxSide = 16384;

bool read_png_rgba(const std::string& path, std::vector<unsigned char>* rgba, int* width,
                   int* height, std::string* error) {
    bool not_regular = false;
    FILE* file = open_regular_file(path.c_str(), &not_regular);
    if (!file) {
        *error = not_regular ? "not a regular file" : strerror(errno);
        return false;
    }
    long file_size = -1;
    if (fseek(file, 0, SEEK_END) == 0) file_size = ftell(file);
    rewind(file);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    bool ok = png_image_begin_read_from_stdio(&image, file) != 0;
    if (ok && (image.width > kMaxSide || image.height > kMaxSide)) {
        png_image_free(&image);
        fclose(file);
        *error = "larger than 16384 pixels a side";
        return false;
    }
    // Rows hold at least a filter byte and a bit a pixel, and deflate shrinks data at most
    // 1032 times: a file too small for the size its header claims is refused before a buffer
    // of that size is made (a 75-byte file may claim a gigabyte).
    const double least_data = static_cast<double>(image.height) * (1.0 + (image.width + 7) / 8);
    if (ok && static_cast<double>(file_size) * 1032.0 < least_data) {
        png_image_free(&image);
        fclose(file);
        *error = "too small for the " + std::to_string(image.width) + "x" +
                 std::to_string(image.height) + " pixels it claims";
        return false;
    }
    if (ok) {
        image.format = PNG_FORMAT_RGBA;
        const size_t row = PNG_IMAGE_ROW_STRIDE(image);
        rgba->assign(PNG_IMAGE_BUFFER_SIZE(image, row), 0);
        // A negative stride stores the rows bottom up (libpng starts at the buffer's end).
        ok = png_image_finish_read(&image, nullptr, rgba->data(), -static_cast<png_int_32>(row),
                                   nullptr) != 0;
    }
    if (!ok) *error = image.message[0] ? image.message : "not a PNG image";
    png_image_free(&image);
    fclose(file);
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return ok;
}

bool give_channel_image(int channel, const std::string& path, std::string* error) {
    ChannelImage& image = g_option_images[channel];
    if (!read_png_rgba(path, &image.rgba, &image.width, &image.height, error)) return false;
    g_channel_option[channel] = path;
    return true;
}

// Uploads an image into a new texture of channel n.
static void upload(int n, const std::vector<unsigned char>& rgba, int width, int height) {
    glGenTextures(1, &g_textures[n]);
    glBindTexture(GL_TEXTURE_2D, g_textures[n]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    gl_entry<PFNGLGENERATEMIPMAPPROC>("glGenerateMipmap")(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    g_sizes[n][0] = width;
    g_sizes[n][1] = height;
}

std::vector<std::string> load_channels(const PreparedShader& shader, const std::string& file) {
    release_channels();
    std::vector<std::string> warnings;
    for (int n = 0; n < kChannelCount; ++n) {
        const bool from_option = !g_channel_option[n].empty();
        if (!from_option && shader.channel_path[n].empty()) continue;
        g_named[n] = true;
        if (from_option) {
            const ChannelImage& image = g_option_images[n];
            upload(n, image.rgba, image.width, image.height);
            continue;
        }
        // A relative path is taken from the shader's folder; an absolute one as it stands.
        const std::string& named = shader.channel_path[n];
        const std::string path = is_absolute_path(named) ? named : folder_of(file) + named;
        std::vector<unsigned char> rgba;
        int width = 0, height = 0;
        std::string error;
        if (read_png_rgba(path, &rgba, &width, &height, &error)) {
            upload(n, rgba, width, height);
        } else {
            warnings.push_back(file + ":" + std::to_string(shader.channel_line[n]) +
                               ":1: warning: #iChannel" + std::to_string(n) + ": cannot load '" +
                               shader.channel_path[n] + "' (" + error +
                               "); the channel is black");
        }
    }
    return warnings;
}

void bind_channels() {
    const auto active_texture = gl_entry<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
    for (int n = kChannelCount - 1; n >= 0; --n) {
        active_texture(GL_TEXTURE0 + static_cast<GLenum>(n));
        glBindTexture(GL_TEXTURE_2D, g_textures[n]);
    }
}

bool channel_named(int channel) { return g_named[channel]; }

void channel_size(int channel, int* width, int* height) {
    *width = g_sizes[channel][0];
    *height = g_sizes[channel][1];
}

void release_channels() {
    for (int n = 0; n < kChannelCount; ++n) {
        if (g_textures[n]) glDeleteTextures(1, &g_textures[n]);
        g_textures[n] = 0;
        g_sizes[n][0] = g_sizes[n][1] = 0;
        g_named[n] = false;
    }
}
