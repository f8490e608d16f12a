// Shadertoy's channel images: PNG files given with --channel N=IMAGE.png or named by the
// shader's "#iChannelN" lines, as mipmapped, repeating, linearly filtered textures. A channel
// without an image is black.
#pragma once

#include "source/dialect.h"

#include <string>
#include <vector>

// Images given on the command line, by channel path; "" for none. They win over the shader's
// own "#iChannelN" lines.
extern std::string g_channel_option[kChannelCount];

// Gives a channel the command line's image: decoded once, here, and kept for every build.
// False, with *error saying why, when it cannot be read as a PNG.
bool give_channel_image(int channel, const std::string& path, std::string* error);

// Decodes a PNG file into RGBA rows, bottom row first (as GL and Shadertoy take them).
// False, with *error saying why, when it cannot.
bool read_png_rgba(const std::string& path, std::vector<unsigned char>* rgba, int* width,
                   int* height, std::string* error);

// Loads the channels for a shader in file (its "#iChannelN" paths are relative to the file's
// folder). Returns a warning, "FILE:LINE:1: warning: ...", for each such line whose image
// cannot be had: that channel is black.
std::vector<std::string> load_channels(const PreparedShader& shader, const std::string& file);

// Binds each channel's texture to its unit (0 to 3; nothing where there is no image) and
// leaves unit 0 active.
void bind_channels();

// True when the channel was given an image (loaded or not) by the command line or the
// shader's own "#iChannelN" line at the last load.
bool channel_named(int channel);

// The size of a channel's image; 0 x 0 when it has none.
void channel_size(int channel, int* width, int* height);

// Deletes the textures.
void release_channels();
