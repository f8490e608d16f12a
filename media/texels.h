// Decoded pictures and volumes as GL takes them: texels x fastest, then rows (a picture's
// bottom row first), then slices.
#pragma once

#include <vector>

struct Texels {
    std::vector<unsigned char> bytes;
    int width = 0, height = 0;
    int depth = 0;        // slices of a volume; 0 for a picture
    int components = 4;   // 1 to 4 (a picture's are always RGBA)
    bool floats = false;  // 32-bit floats, else bytes
};

// The largest picture taken, per side: what GL implementations guarantee for 2D textures
// and far more than a channel needs.
const int kMaxPictureSide = 16384;
