// The uniform mirror: each active uniform read from the one program and set in the other
// (arrays element by element), through the calls its shape takes.
#include "render/uniform_mirror.h"

#include "platform/gl_entry_points.h"
#include "source/contract_check.h"
#include "source/uniform_values.h"

#include <string>

// Copies one uniform (an element of an array, or a whole non-array one) of shape.
static void copy_value(GLuint from, GLint from_at, GLint to_at, const UniformShape& shape) {
    if (shape.unsigned_integer) {
        GLuint v[4] = {0, 0, 0, 0};
        gl_entry<PFNGLGETUNIFORMUIVPROC>("glGetUniformuiv")(from, from_at, v);
        static const char* const kSet[4] = {"glUniform1uiv", "glUniform2uiv", "glUniform3uiv",
                                            "glUniform4uiv"};
        gl_entry<PFNGLUNIFORM1UIVPROC>(kSet[shape.components - 1])(to_at, 1, v);
    } else if (shape.integer || shape.boolean) {
        GLint v[4] = {0, 0, 0, 0};
        gl_entry<PFNGLGETUNIFORMIVPROC>("glGetUniformiv")(from, from_at, v);
        static const char* const kSet[4] = {"glUniform1iv", "glUniform2iv", "glUniform3iv",
                                            "glUniform4iv"};
        gl_entry<PFNGLUNIFORM1IVPROC>(kSet[shape.components - 1])(to_at, 1, v);
    } else {
        GLfloat v[16] = {};
        gl_entry<PFNGLGETUNIFORMFVPROC>("glGetUniformfv")(from, from_at, v);
        if (shape.matrix) {
            const char* set = shape.components == 4   ? "glUniformMatrix2fv"
                              : shape.components == 9 ? "glUniformMatrix3fv"
                                                      : "glUniformMatrix4fv";
            gl_entry<PFNGLUNIFORMMATRIX4FVPROC>(set)(to_at, 1, GL_FALSE, v);
        } else {
            static const char* const kSet[4] = {"glUniform1fv", "glUniform2fv", "glUniform3fv",
                                                "glUniform4fv"};
            gl_entry<PFNGLUNIFORM1FVPROC>(kSet[shape.components - 1])(to_at, 1, v);
        }
    }
}

bool copy_uniform_values(GLuint from, GLuint to) {
    const auto location_of = gl_entry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    bool all = true;
    for (const ActiveUniform& uniform : active_uniforms(to)) {
        UniformShape shape;
        if (is_sampler_type(uniform.type)) {
            shape.type = uniform.type;
            shape.integer = true;  // a sampler's value is its texture unit
        } else if (!uniform_shape(uniform.type, &shape)) {
            all = false;
            continue;
        }
        // An array is listed by its first element ("name[0]"); each element has a location.
        std::string base = uniform.name;
        if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0) base.resize(base.size() - 3);
        for (GLint i = 0; i < uniform.size; ++i) {
            const std::string name = uniform.size > 1 ? base + "[" + std::to_string(i) + "]" : uniform.name;
            const GLint to_at = location_of(to, name.c_str());
            const GLint from_at = location_of(from, name.c_str());
            if (to_at >= 0 && from_at >= 0) copy_value(from, from_at, to_at, shape);
        }
    }
    return all;
}
