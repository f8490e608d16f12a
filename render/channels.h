// Shadertoy's channel images: PNG or JPEG pictures, or volumes, given with --channel N=FILE or
// named by the shader's "#iChannelN" lines, as mipmapped, repeating, linearly filtered
// textures (a volume's a 3D one, read by a sampler3D), or the keyboard ("--channel
// N=keyboard"), or videos showing the frame at the shader's time, or a camera's latest frame
// ("--channel N=webcam"), or audio files' sound textures at the shader's time, or the
// microphone's ("--channel N=mic"). A channel without an image is black.
#pragma once

#include "media/audio_file.h"
#include "media/texels.h"
#include "source/dialect.h"

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

// Images given on the command line, by channel path; "" for none. They win over the shader's
// own "#iChannelN" lines.
extern std::string g_channel_option[kChannelCount];

// Gives a channel the command line's image: decoded once, here, and kept for every build;
// kKeyboardChannel gives it the keyboard, "webcam" a camera, "mic" the microphone. A video is opened once to see it
// can be; a sound is decoded once, here.
// False, with *error saying why, when it cannot be read as a picture, a volume, a video or a
// sound.
bool give_channel_image(int channel, const std::string& path, std::string* error);

// What a channel's path on the command line starts with to be a cube map
// ("--channel 0=cube:sky.jpg"): six faces by name, or a cross or strip.
const std::string kCubePrefix = "cube:";

// True when the command line gave the channel a video.
bool channel_option_is_video(int channel);

// The video channel n shows (render/video_channels.h), or -1.
int channel_video(int channel);

// True when the command line gave the channel a sound.
bool channel_option_is_audio(int channel);

// The sound channel n shows (render/audio_channels.h), or -1.
int channel_audio(int channel);

// The sound file the command line gave the channel, decoded; null for none.
std::shared_ptr<const AudioSamples> channel_option_sound(int channel);

// True when the command line gave the channel a volume, or a cube map.
bool channel_option_is_volume(int channel);
bool channel_option_is_cube(int channel);

// True when a channel's "#iChannelN::Type "CubeMap"" setting (as "Type CubeMap") is among
// settings.
bool settings_name_cube_map(const std::vector<std::string>& settings);

// Marks in *options the channels that a shader in file reads as volumes (sampler3D): those
// the command line gives a volume, and those its "#iChannelN" lines in text name a volume
// file (by the file's first bytes); and those it reads as cube maps (samplerCube): given one
// by the command line, or by a line whose setting says "CubeMap".
void mark_volume_channels(const std::string& text, const std::string& file,
                          PrepareOptions* options);

// Uploads texels into a new texture (2D for a picture, 3D for a volume, a cube map's) with the
// wrap and filters of a channel; *target says which.
GLuint upload_texels(const Texels& texels, bool mipmapped, GLenum* target);

// Loads the channels for a shader in file (its "#iChannelN" paths are relative to the file's
// folder). Returns a warning, "FILE:LINE:1: warning: ...", for each such line whose image
// cannot be had: that channel is black.
std::vector<std::string> load_channels(const PreparedShader& shader, const std::string& file);

// Binds each channel's texture to its unit (0 to 3; nothing where there is no image) and
// leaves unit 0 active; a video's shows its frame at the shader's time seconds.
void bind_channels(double seconds);

// True when the channel was given an image (loaded or not) by the command line or the
// shader's own "#iChannelN" line at the last load.
bool channel_named(int channel);

// True when what the channel shows stays as it is from frame to frame: a picture, a volume,
// a cube map or nothing; not the keyboard, a video, a camera or a sound.
bool channel_is_still(int channel);

// True when the channel's texture is a volume's (3D), at the last load.
bool channel_is_volume(int channel);

// The size of a channel's image; 0 x 0 when it has none. depth, when given, is a volume's
// depth, 1 for a picture.
void channel_size(int channel, int* width, int* height, int* depth = nullptr);

// Deletes the textures.
void release_channels();
