// Channel files: pictures (PNG, JPEG), DDS tables and volumes, told apart by their first bytes.
#pragma once

#include "media/texels.h"

#include <string>
#include <vector>

// What a file holds, told by its first bytes (never by its name).
enum class FileKind { unreadable, png, jpeg, volume, dds, other };
FileKind file_kind(const std::string& path);

// Reads a channel's file: a PNG or JPEG picture (RGBA rows, bottom row first), a DDS table
// (media/dds_file.h: its first row first) or a volume.
// False, with *error saying why, when it cannot; no memory is taken for a size a file's
// header claims but the file cannot hold.
bool read_channel_file(const std::string& path, Texels* texels, std::string* error);

// Reads a PNG or JPEG picture into RGBA rows, bottom row first (as GL and Shadertoy take
// them). False, with *error saying why, when it cannot.
bool read_picture_rgba(const std::string& path, std::vector<unsigned char>* rgba, int* width,
                       int* height, std::string* error);

// Turns a picture's rows over: bottom first becomes top first, and back.
void flip_picture_rows(Texels* texels);
