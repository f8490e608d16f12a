// Channel files: pictures (PNG, JPEG, Radiance HDR), DDS tables and volumes, told apart by their first bytes.
#pragma once

#include "media/texels.h"

#include <string>
#include <vector>

// What a file holds, told by its first bytes (never by its name).
enum class FileKind { unreadable, png, jpeg, hdr, volume, dds, other };
FileKind file_kind(const std::string& path);

// Reads a channel's file: a PNG, JPEG or HDR picture (read_picture), a DDS table
// (media/dds_file.h: its first row first) or a volume.
// False, with *error saying why, when it cannot; no memory is taken for a size a file's
// header claims but the file cannot hold.
bool read_channel_file(const std::string& path, Texels* texels, std::string* error);

// Reads a picture into RGBA rows, bottom row first (as GL and Shadertoy take them): a PNG or
// JPEG as bytes, a Radiance HDR as 32-bit floats (values above 1 kept, alpha 1). False, with
// *error saying why, when it cannot.
bool read_picture(const std::string& path, Texels* texels, std::string* error);

// Reads a PNG or JPEG picture into RGBA bytes, as read_picture does (an HDR picture, of
// floats, is refused). False, with *error saying why, when it cannot.
bool read_picture_rgba(const std::string& path, std::vector<unsigned char>* rgba, int* width,
                       int* height, std::string* error);

// Turns a picture's rows over: bottom first becomes top first, and back.
void flip_picture_rows(Texels* texels);
