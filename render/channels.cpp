// Channel images: pictures and volumes read from regular files only (media/ decodes them),
// uploaded with mipmaps. Textures are made anew for every build, since a save may name other
// images.
#include "render/channels.h"

#include "media/channel_file.h"
#include "media/cube_map.h"
#include "platform/gl_entry_points.h"
#include "render/audio_channels.h"
#include "render/keyboard_texture.h"
#include "render/video_channels.h"
#include "source/source_files.h"

#include <GL/glext.h>

#include <cctype>

// All mutable state of this file.
std::string g_channel_option[kChannelCount];
// The command line's state comes in two kinds: g_channel_option and the g_option_ arrays are
// filled by give_channel_image and outlast every load, while the other arrays describe the current
// load and are put back to their starting values by release_channels.
static Texels g_option_images[kChannelCount];  // the command line's, decoded
// 0 for a channel without a texture of its own. After a load a channel has at most one source: a
// texture here, the keyboard flag, an open video or an open sound.
static GLuint g_textures[kChannelCount] = {0, 0, 0, 0};
static GLenum g_targets[kChannelCount] = {GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D,
                                          GL_TEXTURE_2D};
// Width, height and depth in texels. A camera's are not stored here; channel_size asks the video
// for them.
static int g_sizes[kChannelCount][3] = {};
static bool g_named[kChannelCount] = {false, false, false, false};
static bool g_keyboard[kChannelCount] = {false, false, false, false};  // reads the keyboard
static bool g_option_video[kChannelCount] = {false, false, false, false};  // the command line's is one
static int g_videos[kChannelCount] = {-1, -1, -1, -1};  // the open video shown, or -1
// Shared, so that each load hands the same decoded samples to a new sound channel without decoding
// again.
static std::shared_ptr<const AudioSamples> g_option_sounds[kChannelCount];  // the command line's
static int g_audios[kChannelCount] = {-1, -1, -1, -1};  // the open sound channel, or -1

// Sorts the path by kind, in order: names that are no file, sounds, videos, then pictures, volumes
// and cube maps. Each branch that succeeds stores the path last, and a non-empty path is what the
// other functions take as the sign that the command line gave the channel something.
bool give_channel_image(int channel, const std::string& path, std::string* error) {
    std::string device;
    // These names are tested before anything is read, so they are not looked up as files. What an
    // earlier image, video or sound left for the channel is dropped, as load_channels picks its
    // branch by those leftovers too.
    if (path == kKeyboardChannel || path == kMicrophoneName || is_camera_channel(path, &device)) {
        g_option_images[channel] = Texels{};
        g_option_video[channel] = false;
        g_option_sounds[channel] = nullptr;
        g_channel_option[channel] = path;
        return true;
    }
    g_option_video[channel] = false;
    g_option_sounds[channel] = nullptr;
    // compare stops at the path's end, so a path shorter than the prefix is simply unequal. A cube
    // path skips the sound and video tests, because with its prefix on it is not a file's name;
    // "cube:sky.jpg" is read further down as "sky.jpg".
    const bool cube = path.compare(0, kCubePrefix.size(), kCubePrefix) == 0;
    if (!cube && is_channel_audio(path)) {
        // Decoded once, here, for every load.
        std::shared_ptr<const AudioSamples> sound = read_channel_audio(path, error);
        if (!sound) return false;
        g_option_images[channel] = Texels{};
        g_option_sounds[channel] = sound;
        g_channel_option[channel] = path;
        return true;
    }
    if (!cube && is_channel_video(path)) {
        // Opened at each load, in its context; looked at here so a bad one is said at once.
        if (!video_opens(path, error)) return false;
        g_option_images[channel] = Texels{};
        g_option_video[channel] = true;
        g_channel_option[channel] = path;
        return true;
    }
    if (cube ? !read_cube_map(path.substr(kCubePrefix.size()), &g_option_images[channel], error)
             : !read_channel_file(path, &g_option_images[channel], error)) {
        // Only pictures and volumes have their message reworded; a cube map's is passed on as
        // read_cube_map gave it.
        if (!cube) *error = not_a_channel_file(path, *error);
        return false;
    }
    g_channel_option[channel] = path;
    return true;
}

bool channel_option_is_video(int channel) {
    return !g_channel_option[channel].empty() && g_option_video[channel];
}

int channel_video(int channel) { return g_videos[channel]; }

bool channel_option_is_audio(int channel) {
    return !g_channel_option[channel].empty() && g_option_sounds[channel] != nullptr;
}

int channel_audio(int channel) { return g_audios[channel]; }

// Null for the microphone as well, which has a path but no decoded samples.
std::shared_ptr<const AudioSamples> channel_option_sound(int channel) {
    return g_channel_option[channel].empty() ? nullptr : g_option_sounds[channel];
}

// Opens a sound channel n shows.
static void open_channel_audio(int n, std::shared_ptr<const AudioSamples> sound) {
    // A null sound opens the microphone. The size is the same for both, since either is shown as a
    // sound texture of fixed size.
    g_audios[n] = open_audio_channel(std::move(sound));
    g_sizes[n][0] = kSoundTextureWidth;
    g_sizes[n][1] = kSoundTextureHeight;
    g_sizes[n][2] = 1;
}

// Opens a video for channel n: linear, repeating, rows bottom first as pictures are.
static bool open_channel_video(int n, const std::string& path, std::string* error) {
    g_videos[n] = open_video_channel(path, false, false, error);
    // A negative number means failure, and the channel then counts as having no video in
    // bind_channels and channel_is_still.
    if (g_videos[n] < 0) return false;
    video_channel_size(g_videos[n], &g_sizes[n][0], &g_sizes[n][1]);
    g_sizes[n][2] = 1;
    return true;
}

// A cube map is ruled out explicitly, in the same order of choice as upload_texels, where cube
// wins over depth.
bool channel_option_is_volume(int channel) {
    return !g_channel_option[channel].empty() && g_option_images[channel].depth > 0 &&
           !g_option_images[channel].cube;
}

bool channel_option_is_cube(int channel) {
    return !g_channel_option[channel].empty() && g_option_images[channel].cube;
}

bool settings_name_cube_map(const std::vector<std::string>& settings) {
    for (const std::string& setting : settings) {
        std::string lower;
        // The cast to unsigned char matters: tolower is undefined for negative values, which a
        // plain char may hold for bytes above 127.
        for (char c : setting) lower += static_cast<char>(tolower(static_cast<unsigned char>(c)));
        // The whole setting must match apart from case: "Type CubeMap" does, while a second space
        // between the words would not.
        if (lower == "type cubemap") return true;
    }
    return false;
}

// The file a "#iChannelN" path names: a relative path from the shader's folder.
static std::string channel_file_path(const std::string& named, const std::string& file) {
    // Nothing is put between the two parts, so folder_of has to end its result with a separator or
    // give an empty string.
    return is_absolute_path(named) ? named : folder_of(file) + named;
}

void mark_volume_channels(const std::string& text, const std::string& file,
                          PrepareOptions* options) {
    // Works on the raw text, before any load, because the choice of sampler type has to be known
    // when the shader is prepared. It must follow the same precedence as load_channels, or a
    // sampler would be declared for one target and the texture bound to another.
    const PreparedShader lines = read_channel_lines(text);
    for (int n = 0; n < kChannelCount; ++n) {
        // The command line's image decides both flags, true or false, and the shader's own lines
        // for that channel are then ignored.
        if (!g_channel_option[n].empty()) {
            options->volume_channel[n] = channel_option_is_volume(n);
            options->cube_channel[n] = channel_option_is_cube(n);
        } else if (settings_name_cube_map(lines.channel_settings[n])) {
            options->cube_channel[n] = true;
        } else if (!lines.channel_path[n].empty()) {
            options->volume_channel[n] =
                file_kind(channel_file_path(lines.channel_path[n], file)) == FileKind::volume;
        }
    }
}

// GL's internal format and the format of the data, for texels of so many components.
static void texel_formats(const Texels& texels, GLint* internal, GLenum* format) {
    // The three tables are indexed alike, by components less one: two float components give index
    // 1, so GL_RG32F with GL_RG.
    static const GLint kBytes[4] = {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8};
    static const GLint kFloats[4] = {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F};
    static const GLenum kFormats[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    // A count outside 1 to 4 falls back to index 3, four components, which keeps the index inside
    // the tables.
    const int c = texels.components >= 1 && texels.components <= 4 ? texels.components - 1 : 3;
    *internal = texels.floats ? kFloats[c] : kBytes[c];
    *format = kFormats[c];
}

// Needs a current GL context, and the caller owns the texture returned. Leaves the target unbound
// on the active unit and the unpack alignment at 1.
GLuint upload_texels(const Texels& texels, bool mipmapped, GLenum* target) {
    *target = texels.cube ? GL_TEXTURE_CUBE_MAP : texels.depth > 0 ? GL_TEXTURE_3D : GL_TEXTURE_2D;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(*target, texture);
    // Rows are packed without padding. With GL's default alignment of 4, a row of three RGB byte
    // texels, 9 bytes, would be read as 12 and the picture would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLint internal = GL_RGBA8;
    GLenum format = GL_RGBA;
    texel_formats(texels, &internal, &format);
    const GLenum type = texels.floats ? GL_FLOAT : GL_UNSIGNED_BYTE;
    if (*target == GL_TEXTURE_CUBE_MAP) {
        // Faces sampled across their edges, as WebGL 2 always does.
        glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
        // Bytes from one face to the next, with the six lying end to end in bytes. It counts four
        // components a texel, so a cube map must come as RGBA: a 512 x 512 face takes 1,048,576
        // bytes, or 4,194,304 as floats.
        const size_t face = static_cast<size_t>(texels.width) * texels.height * 4 * (texels.floats ? 4 : 1);
        // GL numbers the face targets consecutively from +X: +X, -X, +Y, -Y, +Z, -Z, which is the
        // order the faces must have in the data.
        for (int i = 0; i < 6; ++i)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(i), 0, internal,
                         texels.width, texels.height, 0, format, type, texels.bytes.data() + face * i);
    } else if (*target == GL_TEXTURE_3D)
        gl_entry<PFNGLTEXIMAGE3DPROC>("glTexImage3D")(GL_TEXTURE_3D, 0, internal, texels.width,
                                                      texels.height, texels.depth, 0, format, type,
                                                      texels.bytes.data());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, internal, texels.width, texels.height, 0, format, type,
                     texels.bytes.data());
    const GLint wrap = texels.cube ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(*target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(*target, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(*target, GL_TEXTURE_WRAP_R, wrap);
    // Has to be set even without mipmaps: GL's default minifying filter reads them, and a texture
    // lacking them would be incomplete and not sample as its image.
    glTexParameteri(*target, GL_TEXTURE_MIN_FILTER,
                    mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(*target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Must come after level 0 is uploaded, as the smaller levels are computed from it.
    if (mipmapped) gl_entry<PFNGLGENERATEMIPMAPPROC>("glGenerateMipmap")(*target);
    glBindTexture(*target, 0);
    return texture;
}

// Uploads texels into a new texture of channel n.
static void upload(int n, const Texels& texels) {
    // Overwrites the texture's name without deleting an old one, so the channel must have been
    // released before, as load_channels does first.
    g_textures[n] = upload_texels(texels, true, &g_targets[n]);
    g_sizes[n][0] = texels.width;
    g_sizes[n][1] = texels.height;
    g_sizes[n][2] = texels.depth > 0 && !texels.cube ? texels.depth : 1;
}

// Goes through the channels once, each ending in the first branch that fits; a failure adds a
// warning and the loop goes on, so one bad image does not keep the others from loading.
std::vector<std::string> load_channels(const PreparedShader& shader, const std::string& file) {
    release_channels();
    std::vector<std::string> warnings;
    for (int n = 0; n < kChannelCount; ++n) {
        const bool from_option = !g_channel_option[n].empty();
        if (!from_option && shader.channel_path[n].empty()) continue;
        // Set before anything is opened, so a channel whose image fails to load still counts as
        // named.
        g_named[n] = true;
        if (from_option && g_channel_option[n] == kKeyboardChannel) {
            g_keyboard[n] = true;  // the keyboard's own texture, brought up to date when bound
            g_sizes[n][0] = kKeyCodes;
            g_sizes[n][1] = 3;
            g_sizes[n][2] = 1;
            continue;
        }
        std::string error, device;
        // Asked again here because the device was not kept by give_channel_image, only the path.
        if (from_option && is_camera_channel(g_channel_option[n], &device)) {
            // Linear, rows bottom first as pictures are; black until its first frame.
            g_videos[n] = open_camera_channel(device, false, false, &error);
            if (g_videos[n] < 0)
                warnings.push_back("orvalis: warning: --channel " + std::to_string(n) +
                                   ": the webcam is not read (" + error + "); the channel is black");
            continue;
        }
        if (from_option && g_option_video[n]) {
            if (!open_channel_video(n, g_channel_option[n], &error))
                warnings.push_back("orvalis: warning: --channel " + std::to_string(n) + ": cannot load '" +
                                   g_channel_option[n] + "' (" + error + "); the channel is black");
            continue;
        }
        if (from_option && (g_option_sounds[n] || g_channel_option[n] == kMicrophoneName)) {
            open_channel_audio(n, g_option_sounds[n]);  // none: the microphone
            continue;
        }
        if (from_option) {
            upload(n, g_option_images[n]);
            continue;
        }
        // From here on the channel comes from the shader's own line, and its file is read anew at
        // each load.
        Texels texels;
        const std::string path = channel_file_path(shader.channel_path[n], file);
        const bool cube = settings_name_cube_map(shader.channel_settings[n]);
        // The cube setting is checked first, so a file meant as a cube map is not probed as a
        // sound or a video.
        if (!cube && is_channel_audio(path)) {
            std::shared_ptr<const AudioSamples> sound = read_channel_audio(path, &error);
            if (sound)
                open_channel_audio(n, std::move(sound));
            else
                warnings.push_back(file + ":" + std::to_string(shader.channel_line[n]) +
                                   ":1: warning: #iChannel" + std::to_string(n) + ": cannot load '" +
                                   shader.channel_path[n] + "' (" + error + "); the channel is black");
            continue;
        }
        const bool video = !cube && is_channel_video(path);
        const bool read = video  ? open_channel_video(n, path, &error)
                          : cube ? read_cube_map(path, &texels, &error)
                                 : read_channel_file(path, &texels, &error);
        if (read) {
            // A video has already set its number and size in open_channel_video, and texels is
            // still empty then.
            if (!video) upload(n, texels);
        } else {
            if (!video) error = not_a_channel_file(path, error);
            warnings.push_back(file + ":" + std::to_string(shader.channel_line[n]) +
                               ":1: warning: #iChannel" + std::to_string(n) + ": cannot load '" +
                               shader.channel_path[n] + "' (" + error +
                               "); the channel is black");
        }
    }
    return warnings;
}

// Sets all three targets of each unit, since GL keeps a separate binding for each; the ones a
// channel does not use get 0, so nothing from an earlier load or draw stays bound there.
void bind_channels(double seconds) {
    const auto active_texture = gl_entry<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
    // Counts down so that unit 0 is the last one made active.
    for (int n = kChannelCount - 1; n >= 0; --n) {
        active_texture(GL_TEXTURE0 + static_cast<GLenum>(n));
        const bool volume = g_targets[n] == GL_TEXTURE_3D;
        const bool cube = g_targets[n] == GL_TEXTURE_CUBE_MAP;
        // Moving sources are asked for their texture at every call, which is where the shader's
        // time comes in. Their target stays GL_TEXTURE_2D, the value release_channels gives it, so
        // the two bindings below get 0.
        const GLuint picture = g_keyboard[n]      ? keyboard_texture()
                               : g_videos[n] >= 0 ? video_channel_texture(g_videos[n], seconds)
                               : g_audios[n] >= 0 ? audio_channel_texture(g_audios[n], seconds)
                               : volume || cube   ? 0
                                                  : g_textures[n];
        glBindTexture(GL_TEXTURE_2D, picture);
        glBindTexture(GL_TEXTURE_3D, volume ? g_textures[n] : 0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube ? g_textures[n] : 0);
    }
}

bool channel_named(int channel) { return g_named[channel]; }

// Also true for a channel whose video or sound failed to open: its number is negative, and it
// stays black.
bool channel_is_still(int channel) {
    return !g_keyboard[channel] && g_videos[channel] < 0 && g_audios[channel] < 0;
}

bool channel_is_volume(int channel) {
    // The target alone would not do as a test of being loaded; the texture must exist too.
    return g_textures[channel] && g_targets[channel] == GL_TEXTURE_3D;
}

void channel_size(int channel, int* width, int* height, int* depth) {
    *width = g_sizes[channel][0];
    *height = g_sizes[channel][1];
    // The video's own answer replaces the stored size. For a camera it is the only source, as
    // load_channels stores none.
    if (g_videos[channel] >= 0) video_channel_size(g_videos[channel], width, height);
    if (depth) *depth = g_sizes[channel][2];
}

// Needs the GL context the textures were made in. The command line's decoded images and sounds are
// left alone, so the next load can upload them again.
void release_channels() {
    for (int n = 0; n < kChannelCount; ++n) {
        if (g_textures[n]) glDeleteTextures(1, &g_textures[n]);
        g_textures[n] = 0;
        // Back to 2D, as a channel that next shows a video or the keyboard never sets its target
        // itself.
        g_targets[n] = GL_TEXTURE_2D;
        g_sizes[n][0] = g_sizes[n][1] = g_sizes[n][2] = 0;
        g_named[n] = false;
        g_keyboard[n] = false;
        // Called for channels without a video too, with -1; the sound below is closed the same
        // way.
        close_video_channel(g_videos[n]);
        g_videos[n] = -1;
        close_audio_channel(g_audios[n]);
        g_audios[n] = -1;
    }
}
