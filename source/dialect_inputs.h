// The inputs other tools give their shaders (Shadertoy, GLSL Sandbox, The Book of Shaders,
// Bonzomatic): name, GLSL type and what each carries. The frame sets them by name when a
// program has them active; the check warns when one is declared with another type.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// What an input carries.
enum class InputValue {
    seconds, delta_seconds, frame, frame_rate, size3, size2, shadertoy_mouse, unit_mouse,
    pixel_mouse, date, sample_rate, channel_resolution, channel_time, channel, u_date
};

struct DialectInput {
    const char* name;
    const char* glsl_type;
    GLenum type;
    int array_size;
    InputValue value;
    int channel;  // for samplers
};

extern const DialectInput kDialectInputs[];
extern const int kDialectInputCount;

// True when name is an input set here; *type is its GLSL type then.
bool is_dialect_input(const char* name, const char** glsl_type, unsigned* gl_type, int* array_size);

