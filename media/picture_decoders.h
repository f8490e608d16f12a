// The decoders behind read_picture, each reading an open file whose size is known, into
// RGBA rows bottom first: bytes, or 32-bit floats for HDR. Each refuses a size claim the file
// is too small to hold before it takes memory for it.
#pragma once

#include "media/texels.h"

#include <cstdio>
#include <string>
#include <vector>

bool decode_png(FILE* file, long file_size, std::vector<unsigned char>* rgba, int* width,
                int* height, std::string* error);
bool decode_jpeg(FILE* file, long file_size, std::vector<unsigned char>* rgba, int* width,
                 int* height, std::string* error);
bool decode_hdr(FILE* file, long file_size, std::vector<unsigned char>* rgba, int* width,
                int* height, std::string* error);
