// Uniform values as text.
#include "source/uniform_values.h"

#include "source/source_text.h"

#include <GL/glext.h>

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Converts uniform values between text and doubles, steered by a constant table with one row per
// supported GL type. uniform_shape copies the matching row into the caller's UniformShape, and
// parse_uniform_value and format_uniform_value then follow that shape for the number of components
// and the kind of each. split_value_line comes before parsing: it cuts a line into name and value
// text without checking the value against a shape. Failures are told by the returned bool.
struct ShapeRow {
    GLenum type;
    const char* glsl;
    int components;
    bool integer, boolean, matrix;
    bool unsigned_integer = false;
};
// The uint rows set integer as well, so code that tells the two apart must test unsigned_integer
// first. No row has more than 16 components, the size of the values arrays.
static const ShapeRow kShapes[] = {
    {GL_FLOAT, "float", 1, false, false, false},
    {GL_FLOAT_VEC2, "vec2", 2, false, false, false},
    {GL_FLOAT_VEC3, "vec3", 3, false, false, false},
    {GL_FLOAT_VEC4, "vec4", 4, false, false, false},
    {GL_INT, "int", 1, true, false, false},
    {GL_INT_VEC2, "ivec2", 2, true, false, false},
    {GL_INT_VEC3, "ivec3", 3, true, false, false},
    {GL_INT_VEC4, "ivec4", 4, true, false, false},
    {GL_UNSIGNED_INT, "uint", 1, true, false, false, true},
    {GL_UNSIGNED_INT_VEC2, "uvec2", 2, true, false, false, true},
    {GL_UNSIGNED_INT_VEC3, "uvec3", 3, true, false, false, true},
    {GL_UNSIGNED_INT_VEC4, "uvec4", 4, true, false, false, true},
    {GL_BOOL, "bool", 1, false, true, false},
    {GL_BOOL_VEC2, "bvec2", 2, false, true, false},
    {GL_BOOL_VEC3, "bvec3", 3, false, true, false},
    {GL_BOOL_VEC4, "bvec4", 4, false, true, false},
    {GL_FLOAT_MAT2, "mat2", 4, false, false, true},
    {GL_FLOAT_MAT3, "mat3", 9, false, false, true},
    {GL_FLOAT_MAT4, "mat4", 16, false, false, true},
};

bool uniform_shape(GLenum type, UniformShape* shape) {
    for (const ShapeRow& row : kShapes) {
        if (row.type != type) continue;
        shape->type = row.type;
        shape->glsl = row.glsl;
        shape->components = row.components;
        shape->integer = row.integer;
        shape->boolean = row.boolean;
        shape->matrix = row.matrix;
        shape->unsigned_integer = row.unsigned_integer;
        return true;
    }
    // *shape is left as it was for a type with no row.
    return false;
}

bool parse_decimal(const std::string& text, double* value) {
    // Tested before strtod, which would skip leading spaces and take "0x10" or "inf". Text made of
    // allowed characters but malformed, such as "1e" or "-", is caught by the end check below.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
    char* end = nullptr;
    errno = 0;
    *value = strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(*value);
}

// The whole of text as a whole number from low to high: digits with an optional sign, or a
// decimal number that is whole ("3.0", "1e3"); false when it is not one.
static bool parse_whole_number(const std::string& text, double low, double high, double* value) {
    // 1 only for exactly one leading sign: "-5" gives 1, while "--5" gives 0, fails the digits
    // test and is then refused by parse_decimal.
    const size_t digits = text.find_first_not_of("+-") == 1 ? 1 : 0;
    if (!text.empty() && text.find_first_not_of("0123456789", digits) == std::string::npos &&
        text.size() > digits) {
        // Read as an integer: exact however many digits it has, and no rounding at the ends.
        char* end = nullptr;
        errno = 0;
        const long long number = strtoll(text.c_str(), &end, 10);
        if (errno != 0 || *end != '\0') return false;
        // Both bounds are exact as doubles; a number large enough to be rounded here lies far
        // outside them anyway.
        if (static_cast<double>(number) < low || static_cast<double>(number) > high) return false;
        *value = static_cast<double>(number);
        return true;
    }
    // "1e3" equals its floor, 1000, and passes; "2.5" has floor 2 and does not.
    return parse_decimal(text, value) && *value == std::floor(*value) && *value >= low &&
           *value <= high;
}

bool parse_uniform_value(const std::string& text, const UniformShape& shape, double values[16],
                         std::string* error) {
    // Starting with one part makes empty text a single empty component, and "1,,2" three with an
    // empty middle one, which no kind accepts.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ',') parts.emplace_back();
        else parts.back() += c;
    }
    const bool one = shape.components == 1;
    const std::string kind =
        shape.boolean            ? (one ? "true or false" : "true or false values")
        : shape.unsigned_integer ? (one ? "a whole number" : "whole numbers") +
                                       std::string(" from 0 to 4294967295")
        : shape.integer          ? (one ? "a whole number" : "whole numbers") +
                                       std::string(" from -2147483648 to 2147483647")
                                 : (one ? "a number" : "numbers");
    // Built up front because a wrong count and a bad component give the same message, such as
    // "vec3 takes 3 numbers, separated by commas".
    const std::string wanted =
        std::string(shape.glsl) + " takes " +
        (shape.components == 1 ? kind : std::to_string(shape.components) + " " + kind +
                                            ", separated by commas");
    // This check also keeps the loop's index within the shape's components, and so within values.
    if (static_cast<int>(parts.size()) != shape.components) {
        *error = wanted;
        return false;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        // Spaces around a component go; one inside it ("1 2") makes it no number.
        const std::string part = trimmed(parts[i]);
        double value = 0;
        bool valid = true;
        if (shape.boolean) {
            valid = part == "true" || part == "false" || part == "1" || part == "0";
            value = part == "true" || part == "1";
        } else if (shape.unsigned_integer) {
            valid = parse_whole_number(part, 0.0, 4294967295.0, &value);
        } else if (shape.integer) {
            valid = parse_whole_number(part, -2147483648.0, 2147483647.0, &value);
        } else {
            // The float the text rounds to (once, as strtof rounds); past the float range it
            // would be infinity in the shader.
            valid = parse_decimal(part, &value);
            const float single = valid ? strtof(part.c_str(), nullptr) : 0.0f;
            // "1e39" is a finite double but overflows a float, so it is refused here.
            valid = valid && std::isfinite(single);
            value = static_cast<double>(single);
        }
        if (!valid) {
            *error = wanted;
            return false;
        }
        // Components are stored as they pass, so "1,x,3" fails with values[0] already overwritten.
        values[i] = value;
    }
    return true;
}

std::string format_uniform_value(const UniformShape& shape, const double values[16]) {
    std::string text;
    for (int i = 0; i < shape.components; ++i) {
        if (i) text += ",";
        if (shape.boolean) {
            text += values[i] != 0.0 ? "true" : "false";
        } else if (shape.integer) {
            // Covers uint too; long long holds 4294967295 where an int might not.
            text += std::to_string(static_cast<long long>(values[i]));
        } else {
            // The shortest text that reads back as the same float.
            const float value = static_cast<float>(values[i]);
            char buffer[32];
            // Nine significant digits identify any float, so the last try always matches. 0.1
            // stops at one digit, a third at eight ("0.33333334"), and 100 becomes "1e+02", which
            // parse_decimal accepts.
            for (int digits = 1; digits <= 9; ++digits) {
                snprintf(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(value));
                if (strtof(buffer, nullptr) == value) break;
            }
            text += buffer;
        }
    }
    return text;
}

bool split_value_line(const std::string& line, std::string* name, std::string* value) {
    const size_t equals = line.find('=');
    // From here on *name and *value are written even when the line is refused later.
    if (equals == std::string::npos) return false;
    *name = trimmed(line.substr(0, equals));
    *value = trimmed(line.substr(equals + 1));
    // Every such word at the end goes, so that a value read and written back reads the same.
    for (bool again = true; again;) {
        again = false;
        // The leading space keeps " Locked" from matching inside "NotLocked". "0.5 NotLocked
        // Locked" needs a second round, since the first finds only the last word.
        for (const char* word : {" NotLocked", " Locked"}) {
            const size_t length = strlen(word);
            if (value->size() > length && value->compare(value->size() - length, length, word) == 0) {
                *value = trimmed(value->substr(0, value->size() - length));
                again = true;
            }
        }
    }
    if (name->empty() || value->empty()) return false;
    // An element of an array: "name[index]".
    std::string identifier = *name;
    const size_t bracket = name->find('[');
    if (bracket != std::string::npos) {
        const std::string index = name->substr(bracket + 1);
        // index still holds the closing bracket: "weights[2]" gives "2]", whose first non-digit is
        // its last character. "w[]" is too short, and "w[1][2]" has a non-digit too early. How
        // large the index is goes unchecked.
        if (index.size() < 2 || index.back() != ']' ||
            index.find_first_not_of("0123456789") != index.size() - 1)
            return false;
        identifier = name->substr(0, bracket);
    }
    // Refuses "[2] = 1", where nothing stands before the bracket.
    if (identifier.empty()) return false;
    for (char c : identifier)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return !isdigit(static_cast<unsigned char>(identifier[0]));
}
