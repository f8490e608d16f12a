// Cube maps made of pictures (PNG, JPEG or HDR): Shadertoy's six files (NAME.EXT for +X, then
// NAME_1.EXT to NAME_5.EXT for -X, +Y, -Y, +Z, -Z), the VS Code extension's name with "{}"
// where the face's name goes, or one picture laid out as a horizontal cross (four faces wide,
// three high) or a strip (the six faces side by side).
#pragma once

#include "media/texels.h"

#include <string>
#include <vector>

// Reads the cube map named by path into texels (cube set, depth 6). False, with *error
// saying why, when its faces cannot be had or are not squares of one size.
bool read_cube_map(const std::string& path, Texels* texels, std::string* error);

// Reads a cube map from six face files named one by one, +X, -X, +Y, -Y, +Z, -Z.
bool read_cube_faces(const std::vector<std::string>& paths, Texels* texels, std::string* error);
