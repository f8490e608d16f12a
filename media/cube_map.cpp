// Cube maps: six face pictures found by name, or one picture cut into six. Faces are kept with
// their top row first, as GL's cube faces are laid out (the pictures' own order), unlike 2D
// pictures, which GL takes bottom row first. Faces of HDR pictures are floats, and then all
// six must be.
#include "media/cube_map.h"

#include "media/channel_file.h"

#include <sys/stat.h>

#include <cstring>

// The largest face side taken: six faces of 4096² are 400 MB of texels already.
static const int kMaxCubeSide = 4096;

static bool is_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The bytes of one RGBA texel of a picture.
static size_t texel_bytes(const Texels& picture) { return picture.floats ? 4 * sizeof(float) : 4; }

// Copies a square face of side s whose top left corner is at (x, y) counted from the top left
// of a picture held bottom row first, into face, top row first.
static void cut_face(const Texels& picture, int x, int y, int s, unsigned char* face) {
    const size_t texel = texel_bytes(picture);
    for (int row = 0; row < s; ++row) {
        const size_t from = (static_cast<size_t>(picture.height - 1 - (y + row)) * picture.width + x) * texel;
        memcpy(face + static_cast<size_t>(row) * s * texel, picture.bytes.data() + from, static_cast<size_t>(s) * texel);
    }
}

// Reads six face files into texels.
static bool read_faces(const std::string paths[6], Texels* texels, std::string* error) {
    int side = 0;
    for (int i = 0; i < 6; ++i) {
        Texels picture;
        std::string why;
        if (!read_picture(paths[i], &picture, &why)) {
            *error = "face " + paths[i] + ": " + why;
            return false;
        }
        const int w = picture.width, h = picture.height;
        if (i > 0 && picture.floats != texels->floats) {
            *error = "face " + paths[i] + (picture.floats ? " is" : " is not") +
                     " an HDR picture, unlike the first: the faces must be of one kind";
            return false;
        }
        if (w != h || (i > 0 && w != side) || w > kMaxCubeSide) {
            *error = "face " + paths[i] + " is " + std::to_string(w) + " x " + std::to_string(h) +
                     (w > kMaxCubeSide ? ", larger than " + std::to_string(kMaxCubeSide) + " a side"
                                       : ": the faces must be squares of one size");
            return false;
        }
        const size_t face = static_cast<size_t>(w) * w * texel_bytes(picture);
        if (i == 0) {
            side = w;
            texels->floats = picture.floats;
            texels->bytes.resize(face * 6);
        }
        cut_face(picture, 0, 0, side, texels->bytes.data() + face * i);
    }
    texels->width = texels->height = side;
    return true;
}

bool read_cube_faces(const std::vector<std::string>& paths, Texels* texels, std::string* error) {
    *texels = Texels{};
    texels->cube = true;
    texels->depth = 6;
    if (paths.size() != 6) {
        *error = std::to_string(paths.size()) + " faces named: a cube map has six";
        return false;
    }
    const std::string faces[6] = {paths[0], paths[1], paths[2], paths[3], paths[4], paths[5]};
    return read_faces(faces, texels, error);
}

bool read_cube_map(const std::string& path, Texels* texels, std::string* error) {
    *texels = Texels{};
    texels->cube = true;
    texels->depth = 6;
    std::string paths[6];
    const size_t braces = path.find("{}");
    if (braces != std::string::npos) {
        // The VS Code extension's sets of face names, tried in order until all six exist.
        static const char* const kSets[][6] = {
            {"e", "w", "u", "d", "n", "s"},
            {"east", "west", "up", "down", "north", "south"},
            {"px", "nx", "py", "ny", "pz", "nz"},
            {"posx", "negx", "posy", "negy", "posz", "negz"},
        };
        for (const auto& set : kSets) {
            bool all = true;
            for (int i = 0; i < 6; ++i) {
                paths[i] = path.substr(0, braces) + set[i] + path.substr(braces + 2);
                all = all && is_file(paths[i]);
            }
            if (all) return read_faces(paths, texels, error);
        }
        *error = "no six faces for '{}' (e w u d n s, east west up down north south, "
                 "px nx py ny pz nz, or posx negx posy negy posz negz)";
        return false;
    }
    // Shadertoy's: NAME.EXT, then NAME_1.EXT to NAME_5.EXT.
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    const size_t stem_end = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
    paths[0] = path;
    bool all = true;
    for (int i = 1; i < 6; ++i) {
        paths[i] = path.substr(0, stem_end) + "_" + std::to_string(i) + path.substr(stem_end);
        all = all && is_file(paths[i]);
    }
    if (all) return read_faces(paths, texels, error);
    // One picture: a horizontal cross or a strip.
    Texels picture;
    if (!read_picture(path, &picture, error)) return false;
    const int w = picture.width, h = picture.height;
    const bool cross = w * 3 == h * 4 && w % 4 == 0;
    const bool strip = w == h * 6;
    if (!cross && !strip) {
        *error = "not a cube map: no " + paths[1] + " to _5 beside it, and a " + std::to_string(w) +
                 " x " + std::to_string(h) + " picture is neither a cross (4:3) nor a strip (6:1)";
        return false;
    }
    const int side = cross ? w / 4 : h;
    if (side > kMaxCubeSide) {
        *error = "faces of " + std::to_string(side) + " a side, larger than " + std::to_string(kMaxCubeSide);
        return false;
    }
    // Where each face sits, in faces from the top left: the cross has +Y above and -Y below
    // its middle row of -X, +Z, +X, -Z.
    static const int kCross[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};
    const size_t face = static_cast<size_t>(side) * side * texel_bytes(picture);
    texels->floats = picture.floats;
    texels->bytes.resize(face * 6);
    for (int i = 0; i < 6; ++i) {
        const int x = cross ? kCross[i][0] * side : i * side;
        const int y = cross ? kCross[i][1] * side : 0;
        cut_face(picture, x, y, side, texels->bytes.data() + face * i);
    }
    texels->width = texels->height = side;
    return true;
}
