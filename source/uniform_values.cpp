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

struct ShapeRow {
    GLenum type;
    const char* glsl;
    int components;
    bool integer, boolean, matrix;
};
static const ShapeRow kShapes[] = {
    {GL_FLOAT, "float", 1, false, false, false},
    {GL_FLOAT_VEC2, "vec2", 2, false, false, false},
    {GL_FLOAT_VEC3, "vec3", 3, false, false, false},
    {GL_FLOAT_VEC4, "vec4", 4, false, false, false},
    {GL_INT, "int", 1, true, false, false},
    {GL_INT_VEC2, "ivec2", 2, true, false, false},
    {GL_INT_VEC3, "ivec3", 3, true, false, false},
    {GL_INT_VEC4, "ivec4", 4, true, false, false},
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
        return true;
    }
    return false;
}

bool parse_decimal(const std::string& text, double* value) {
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
    char* end = nullptr;
    errno = 0;
    *value = strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(*value);
}

bool parse_uniform_value(const std::string& text, const UniformShape& shape, float values[16],
                         std::string* error) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ',') parts.emplace_back();
        else if (c != ' ') parts.back() += c;
    }
    const std::string kind = shape.boolean ? (shape.components == 1 ? "true or false" : "true or false values")
                             : shape.integer ? (shape.components == 1 ? "a whole number" : "whole numbers")
                                             : (shape.components == 1 ? "a number" : "numbers");
    const std::string wanted =
        std::string(shape.glsl) + " takes " +
        (shape.components == 1 ? kind : std::to_string(shape.components) + " " + kind +
                                            ", separated by commas");
    if (static_cast<int>(parts.size()) != shape.components) {
        *error = wanted;
        return false;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        double value = 0;
        if (shape.boolean) {
            if (parts[i] != "true" && parts[i] != "false" && parts[i] != "1" && parts[i] != "0") {
                *error = wanted;
                return false;
            }
            value = parts[i] == "true" || parts[i] == "1";
        } else if (!parse_decimal(parts[i], &value) || std::fabs(value) > FLT_MAX ||
                   (shape.integer && (value != std::floor(value) || std::fabs(value) > 2147483647.0))) {
            *error = wanted;
            return false;
        }
        values[i] = static_cast<float>(value);
    }
    return true;
}

std::string format_uniform_value(const UniformShape& shape, const float values[16]) {
    std::string text;
    for (int i = 0; i < shape.components; ++i) {
        if (i) text += ",";
        if (shape.boolean) {
            text += values[i] != 0.0f ? "true" : "false";
        } else if (shape.integer) {
            text += std::to_string(static_cast<long long>(values[i]));
        } else {
            // The shortest text that reads back as the same float.
            char buffer[32];
            for (int digits = 6; digits <= 9; ++digits) {
                snprintf(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(values[i]));
                if (strtof(buffer, nullptr) == values[i]) break;
            }
            text += buffer;
        }
    }
    return text;
}

bool split_value_line(const std::string& line, std::string* name, std::string* value) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    *name = trimmed(line.substr(0, equals));
    *value = trimmed(line.substr(equals + 1));
    for (const char* word : {" NotLocked", " Locked"}) {
        const size_t length = strlen(word);
        if (value->size() > length && value->compare(value->size() - length, length, word) == 0)
            *value = trimmed(value->substr(0, value->size() - length));
    }
    if (name->empty() || value->empty()) return false;
    for (char c : *name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return !isdigit(static_cast<unsigned char>((*name)[0]));
}
