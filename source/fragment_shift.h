// A fragment shader that sees its pixels moved: every gl_FragCoord of the text becomes
// gl_FragCoord plus a uniform shift, so one image can be drawn in parts (each part's pixels
// told where they lie in the whole) and at sub-pixel offsets (samples averaged). The text is
// only ever drawn with: messages come from the build of the text as it stands.
#pragma once

#include <string>

// The uniform the shifted text adds: a vec2 of pixels.
extern const char* const kFragmentShiftUniform;

// The fragment text with its pixels shifted. False, with *error, for a text that redeclares
// gl_FragCoord (its origin or its pixel centres may be another) and so cannot be shifted.
bool shift_fragment_coordinates(const std::string& fragment, std::string* shifted, std::string* error);
