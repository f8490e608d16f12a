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

// Makes rows first_row to first_row + rows - 1 of an image (top row first) into rgb; false
// (having said why) stops the image.
typedef bool (*PngBands)(void* context, int first_row, int rows, unsigned char* rgb);

// Writes width x height RGB pixels made band by band (band_rows rows at a time into band,
// which holds that many rows), so that no more than a band is ever in memory. As
// write_png_file; a band that cannot be made abandons the file without a further word.
bool write_png_file_in_bands(OutputFile* output, int width, int height, int band_rows,
                             unsigned char* band, PngBands bands, void* context);

// The line write_png_file says: "orvalis: cannot write PATH: why".
void report_unwritable_png(const std::string& path, int error);
