// Decoded pictures, volumes and cube maps as GL takes them: texels x fastest, then rows (a picture's
// bottom row first), then slices.
#pragma once

#include <vector>

struct Texels {
    std::vector<unsigned char> bytes;
    int width = 0, height = 0;
    int depth = 0;        // slices of a volume, or a cube map's 6 faces; 0 for a picture
    bool cube = false;    // a cube map: square faces +X, -X, +Y, -Y, +Z, -Z, rows top first
    int components = 4;   // 1 to 4 (a picture's are always RGBA)
    bool floats = false;  // 32-bit floats, else bytes
};

// The largest picture taken, per side: what GL implementations guarantee for 2D textures
// and far more than a channel needs.
const int kMaxPictureSide = 16384;
