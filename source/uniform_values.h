// Values of a shader's own uniforms as text: what --set takes and the render line prints.
// A value is kept as floats (an int or bool as a whole number), components in GLSL's order
// (matrices column by column).
#pragma once

#include <GL/gl.h>

#include <string>

// What a uniform of a GL type holds.
struct UniformShape {
    GLenum type = 0;
    const char* glsl = "";  // "float", "vec3", "int", "bool", "mat3", ...
    int components = 1;     // 1 to 4, or 4, 9, 16 for a matrix
    bool integer = false;   // int, ivecN
    bool boolean = false;   // bool, bvecN
    bool matrix = false;
};

// The whole of text as a finite decimal number; false when it is not one (hexadecimal, "inf"
// and "nan", which strtod also reads, are not numbers here).
bool parse_decimal(const std::string& text, double* value);

// The shape of a uniform of this GL type; false for a type that gets no control (samplers,
// arrays are handled by the caller, non-square matrices, doubles, unsigned ints).
bool uniform_shape(GLenum type, UniformShape* shape);

// Reads text ("0.5", "0.1,0.2,0.3", "true", "3") as a value of the shape into values; false,
// with *error saying what a value of it looks like, when it is none.
bool parse_uniform_value(const std::string& text, const UniformShape& shape, float values[16],
                         std::string* error);

// The value as parse_uniform_value reads it back.
std::string format_uniform_value(const UniformShape& shape, const float values[16]);

// A "name = value" line, as the values file and Fragmentarium's #preset blocks write them
// (a trailing "Locked" or "NotLocked" of the latter dropped); false when the line is none.
bool split_value_line(const std::string& line, std::string* name, std::string* value);
