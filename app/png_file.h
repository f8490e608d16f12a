// Writing an image as a PNG file, atomically: the image goes to a temporary file beside the
// target, which is renamed into place only once it is whole, so a failure never leaves a half
// file behind or spoils an older one.
#pragma once

#include <string>

// Writes width x height RGB pixels (3 bytes each, top row first). False, with one line on
// stderr saying why, when the file cannot be written.
bool write_png_file(const std::string& path, const unsigned char* rgb, int width, int height);
