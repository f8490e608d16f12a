// Values of a shader's own uniforms as text: what --set takes and the render line prints.
// A value is kept as doubles, which hold every float, int and uint exactly: a float as the
// float the shader gets, an int, uint or bool as a whole number; components in GLSL's order
// (matrices column by column).
#pragma once

#include <GL/gl.h>

#include <string>

// The elements of an array uniform that get a control each; the rest keep their initial
// values.
const int kMaxArrayControls = 16;

// What a uniform of a GL type holds.
struct UniformShape {
    GLenum type = 0;
    const char* glsl = "";  // "float", "vec3", "int", "bool", "mat3", ...
    int components = 1;     // 1 to 4, or 4, 9, 16 for a matrix
    bool integer = false;   // int, ivecN, uint, uvecN
    bool unsigned_integer = false;  // uint, uvecN (integer is set too)
    bool boolean = false;   // bool, bvecN
    bool matrix = false;
};

// The whole of text as a finite decimal number; false when it is not one (hexadecimal, "inf"
// and "nan", which strtod also reads, are not numbers here).
bool parse_decimal(const std::string& text, double* value);

// The shape of a uniform of this GL type; false for a type that gets no control (samplers,
// arrays are handled by the caller, non-square matrices, doubles).
bool uniform_shape(GLenum type, UniformShape* shape);

// Reads text ("0.5", "0.1,0.2,0.3", "true", "3") as a value of the shape into values; false,
// with *error saying what a value of it looks like, when it is none. Components are separated
// by commas only ("1 2" is no value). A float is rounded to the float the shader gets; an int
// must be a whole number from -2147483648 to 2147483647, a uint one from 0 to 4294967295.
bool parse_uniform_value(const std::string& text, const UniformShape& shape, double values[16],
                         std::string* error);

// The value as parse_uniform_value reads it back: a float as the shortest text that reads
// back as the same float, an int or uint as a whole number.
std::string format_uniform_value(const UniformShape& shape, const double values[16]);

// A "name = value" line, as the values file and Fragmentarium's #preset blocks write them
// (a trailing "Locked" or "NotLocked" of the latter dropped); false when the line is none.
// The name is an identifier, or one with an element's index ("weights[2]").
bool split_value_line(const std::string& line, std::string* name, std::string* value);
