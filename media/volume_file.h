// Shadertoy's volume files: a 20-byte little-endian header ("BIN\0", width, height and depth
// as uint32, the channel count as uint8, a layout byte, the format as uint16: 0 for bytes,
// 10 for 32-bit floats), then the texels, x fastest.
#pragma once

#include "media/texels.h"

#include <string>

const int kVolumeHeaderSize = 20;
// The largest volume taken, per side (what GL 4 guarantees for 3D textures), and in all.
const int kMaxVolumeSide = 2048;
const long long kMaxVolumeBytes = 1LL << 30;

// Reads a header of kVolumeHeaderSize bytes from a file of file_size bytes: the volume's
// size, channels and format in *texels (its bytes left empty). False, with *error saying
// why, when it is no volume header or claims more texels than the file holds.
bool read_volume_header(const unsigned char* header, long long file_size, Texels* texels,
                        std::string* error);

// Reads a volume file. False, with *error saying why, when it cannot; a header that claims
// more than the file holds is refused before any memory is taken for the texels.
bool read_volume(const std::string& path, Texels* texels, std::string* error);
