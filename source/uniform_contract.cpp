// The nine uniforms, in upload order.
#include "source/uniform_contract.h"

#include <cstring>

// Ties each uniform's name and GLSL type to the ShaderParams field that feeds it, where field is
// null for time and resolution, so source must be checked before field is called. Taking a row out
// without lowering kUniformCount would leave a zeroed entry, whose null name find_uniform would
// pass to strcmp.
const UniformEntry kUniformContract[kUniformCount] = {
    {"t", "float", GL_FLOAT, 1, UniformSource::time, nullptr},
    {"r", "float", GL_FLOAT, 1, UniformSource::param, [](ShaderParams& p) -> void* { return &p.r; }},
    {"beat", "int", GL_INT, 1, UniformSource::param,
     [](ShaderParams& p) -> void* { return &p.beat; }},
    {"step", "float", GL_FLOAT, 1, UniformSource::param,
     [](ShaderParams& p) -> void* { return &p.step; }},
    {"camera_pos", "vec3", GL_FLOAT_VEC3, 3, UniformSource::param,
     [](ShaderParams& p) -> void* { return p.camera_pos; }},
    {"light", "vec3", GL_FLOAT_VEC3, 3, UniformSource::param,
     [](ShaderParams& p) -> void* { return p.light; }},
    {"ganma", "float", GL_FLOAT, 1, UniformSource::param,
     [](ShaderParams& p) -> void* { return &p.ganma; }},
    {"_far", "float", GL_FLOAT, 1, UniformSource::param,
     [](ShaderParams& p) -> void* { return &p.far_; }},
    {"resolution", "vec2", GL_FLOAT_VEC2, 2, UniformSource::resolution, nullptr},
};

// The match is exact and case-sensitive. The result points into the table itself, so it stays
// valid and is not freed.
const UniformEntry* find_uniform(const char* name) {
    for (const UniformEntry& entry : kUniformContract)
        if (strcmp(entry.name, name) == 0) return &entry;
    return nullptr;
}
