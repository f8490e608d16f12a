// Writing an image as a PNG file into an output opened for it (see platform/output_file.h):
// a failure never leaves a half file behind or spoils an older one.
#pragma once

#include "platform/output_file.h"

#include <string>

// Opens path for a PNG. False, with one line on stderr saying why, when it cannot be
// written; called before the image is made, so an unwritable path costs no rendering.
bool open_png_file(const std::string& path, OutputFile* output);

// Writes width x height RGB pixels (3 bytes each, top row first) and finishes the file.
// False, with one line on stderr saying why, when it cannot be written; with error given,
// nothing is said and *error is the error number (0: the encoding failed).
bool write_png_file(OutputFile* output, const unsigned char* rgb, int width, int height,
                    int* error = nullptr);

// Makes the next band of an image, from row first_row (top row first), into rgb; returns
// how many rows it made, or 0 (having said why) to stop the image.
typedef int (*PngBands)(void* context, int first_row, unsigned char* rgb);

// Writes width x height RGB pixels made band by band (at most band_rows rows at a time into
// band, which holds that many rows), so that no more than a band is ever in memory. As
// write_png_file; a band that cannot be made abandons the file without a further word.
bool write_png_file_in_bands(OutputFile* output, int width, int height, int band_rows,
                             unsigned char* band, PngBands bands, void* context);

// The line write_png_file says: "orvalis: cannot write PATH: why".
void report_unwritable_png(const std::string& path, int error);
