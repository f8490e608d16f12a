// The parameters the user tunes in the panel and the shader receives as uniforms.
#pragma once

#include <cstdint>

struct ShaderParams {
    int32_t t_offset = 0;                   // milliseconds added to the time uniform "t"
    float camera_pos[3] = {0.0f, 0.0f, 0.0f};
    float light[3] = {0.0f, 0.0f, 0.0f};
    float r = 0.001f;
    float ganma = 1.0f;
    float far_ = 1.0f;                      // feeds the uniform "_far"
    int32_t beat = 1;
    float step = 0.0f;
};
