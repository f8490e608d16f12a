// The inputs other tools give their shaders (Shadertoy, GLSL Sandbox, The Book of Shaders,
// Bonzomatic): name, GLSL type and what each carries. The frame sets them by name when a
// program has them active; the check warns when one is declared with another type.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// What an input carries.
enum class InputValue {
    seconds, delta_seconds, frame, frame_rate, size3, size2, shadertoy_mouse, unit_mouse,
    pixel_mouse, date, sample_rate, channel_resolution, channel_time, channel, u_date, keyboard,
    fft, fft_smoothed, fft_integrated,  // Bonzomatic's spectra of the sound heard
    mouse_buttons,  // the VS Code extension's iMouseButton: left and right held, 1 or 0
    pixel_size,     // Fragmentarium's pixelSize: 1 over the size drawn to
    subframe        // Fragmentarium's subframe: frames accumulated since the last change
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

// True when name is an input set here; *type is its GLSL type then (the first of its types:
// a channel is a sampler2D or, reading a volume, a sampler3D).
bool is_dialect_input(const char* name, const char** glsl_type, unsigned* gl_type, int* array_size);

// True when name is an input set here with that GL type.
bool is_dialect_input_of_type(const char* name, unsigned gl_type);

