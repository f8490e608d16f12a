// DirectDraw Surface files (".dds") of uncompressed texels, as lookup tables are kept: the
// 128-byte header ("DDS ", then the 124-byte surface description), the 20-byte DX10 header
// when the pixel format's four-character code is "DX10", then the first picture's rows, top
// row of the file first. Read: 32-bit and 16-bit floats of 1, 2 or 4 components (DX10's
// R32G32B32A32, R32G32B32, R32G32, R32, R16G16B16A16, R16G16, R16 floats, or the older
// four-character codes 116, 115, 114, 113, 112, 111), and bytes (DX10's R8G8B8A8 and B8G8R8A8,
// or 32-bit and 24-bit RGB masks). Compressed blocks (DXT, BC) are refused with their name.
// A file's first row is the texture's first (t = 0), as a WebGL page uploads a table.
#pragma once

#include "media/texels.h"

#include <cstddef>
#include <string>

// The largest table taken, per side and in all.
const int kMaxDdsSide = 16384;
const long long kMaxDdsBytes = 1LL << 30;

// Reads a DDS file of size bytes held in data into texels (16-bit floats widened to 32).
// False, with *error saying why, when it is none or holds what is not read here; a header
// that claims more texels than the file holds is refused before memory is taken for them.
bool read_dds_bytes(const unsigned char* data, size_t size, Texels* texels, std::string* error);

// Reads a DDS file, as read_dds_bytes reads its bytes.
bool read_dds(const std::string& path, Texels* texels, std::string* error);
