// The parameters the user tunes in the panel and the shader receives as uniforms, and the
// start tick that the time uniform counts from.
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

// The tick counter's value read once at start-up; the time uniform counts from it.
extern int32_t start_tick;

// Milliseconds since start-up shifted by t_offset, for a tick counter reading of now. All
// in 32-bit wrap-around arithmetic, so the counter's wrap at 2^32 does not show.
inline uint32_t shifted_time(uint32_t now, int32_t t_offset, int32_t start) {
    return now + static_cast<uint32_t>(t_offset) - static_cast<uint32_t>(start);
}
