// The table of other tools' inputs.
#include "source/dialect_inputs.h"

#include <cstring>

const DialectInput kDialectInputs[] = {
    // Shadertoy
    {"iTime", "float", GL_FLOAT, 1, InputValue::seconds, 0},
    {"iTimeDelta", "float", GL_FLOAT, 1, InputValue::delta_seconds, 0},
    {"iFrame", "int", GL_INT, 1, InputValue::frame, 0},
    {"iFrameRate", "float", GL_FLOAT, 1, InputValue::frame_rate, 0},
    {"iResolution", "vec3", GL_FLOAT_VEC3, 1, InputValue::size3, 0},
    {"iMouse", "vec4", GL_FLOAT_VEC4, 1, InputValue::shadertoy_mouse, 0},
    {"iDate", "vec4", GL_FLOAT_VEC4, 1, InputValue::date, 0},
    {"iSampleRate", "float", GL_FLOAT, 1, InputValue::sample_rate, 0},
    // (ten with the VS Code extension's channels past Shadertoy's four)
    {"iChannelResolution", "vec3", GL_FLOAT_VEC3, 10, InputValue::channel_resolution, 0},
    {"iChannelTime", "float", GL_FLOAT, 4, InputValue::channel_time, 0},
    {"iChannel0", "sampler2D", GL_SAMPLER_2D, 1, InputValue::channel, 0},
    {"iChannel1", "sampler2D", GL_SAMPLER_2D, 1, InputValue::channel, 1},
    {"iChannel2", "sampler2D", GL_SAMPLER_2D, 1, InputValue::channel, 2},
    {"iChannel3", "sampler2D", GL_SAMPLER_2D, 1, InputValue::channel, 3},
    // a channel that reads a volume
    {"iChannel0", "sampler3D", GL_SAMPLER_3D, 1, InputValue::channel, 0},
    {"iChannel1", "sampler3D", GL_SAMPLER_3D, 1, InputValue::channel, 1},
    {"iChannel2", "sampler3D", GL_SAMPLER_3D, 1, InputValue::channel, 2},
    {"iChannel3", "sampler3D", GL_SAMPLER_3D, 1, InputValue::channel, 3},
    // a channel that reads a cube map
    {"iChannel0", "samplerCube", GL_SAMPLER_CUBE, 1, InputValue::channel, 0},
    {"iChannel1", "samplerCube", GL_SAMPLER_CUBE, 1, InputValue::channel, 1},
    {"iChannel2", "samplerCube", GL_SAMPLER_CUBE, 1, InputValue::channel, 2},
    {"iChannel3", "samplerCube", GL_SAMPLER_CUBE, 1, InputValue::channel, 3},
    // The VS Code extension's keyboard ("#iKeyboard"), its old name of iTime, its mouse
    // buttons (x left, y right; z and w 0 where a source declares it a vec4) and its channels
    // past Shadertoy's four (their units are the channel numbers; a set of passes binds the
    // images it names to units of its own)
    {"iKeyboard", "sampler2D", GL_SAMPLER_2D, 1, InputValue::keyboard, 0},
    {"iGlobalTime", "float", GL_FLOAT, 1, InputValue::seconds, 0},
    {"iMouseButton", "vec2", GL_FLOAT_VEC2, 1, InputValue::mouse_buttons, 0},
    {"iMouseButton", "vec4", GL_FLOAT_VEC4, 1, InputValue::mouse_buttons, 0},
    {"iChannel4", "sampler2D", GL_SAMPLER_2D, 1, InputValue::channel, 4},
    {"iChannel5", "sampler2D", GL_SAMPLER_2D, 1, InputValue::channel, 5},
    {"iChannel6", "sampler2D", GL_SAMPLER_2D, 1, InputValue::channel, 6},
    {"iChannel7", "sampler2D", GL_SAMPLER_2D, 1, InputValue::channel, 7},
    {"iChannel8", "sampler2D", GL_SAMPLER_2D, 1, InputValue::channel, 8},
    {"iChannel9", "sampler2D", GL_SAMPLER_2D, 1, InputValue::channel, 9},
    {"iChannel4", "sampler3D", GL_SAMPLER_3D, 1, InputValue::channel, 4},
    {"iChannel5", "sampler3D", GL_SAMPLER_3D, 1, InputValue::channel, 5},
    {"iChannel6", "sampler3D", GL_SAMPLER_3D, 1, InputValue::channel, 6},
    {"iChannel7", "sampler3D", GL_SAMPLER_3D, 1, InputValue::channel, 7},
    {"iChannel8", "sampler3D", GL_SAMPLER_3D, 1, InputValue::channel, 8},
    {"iChannel9", "sampler3D", GL_SAMPLER_3D, 1, InputValue::channel, 9},
    {"iChannel4", "samplerCube", GL_SAMPLER_CUBE, 1, InputValue::channel, 4},
    {"iChannel5", "samplerCube", GL_SAMPLER_CUBE, 1, InputValue::channel, 5},
    {"iChannel6", "samplerCube", GL_SAMPLER_CUBE, 1, InputValue::channel, 6},
    {"iChannel7", "samplerCube", GL_SAMPLER_CUBE, 1, InputValue::channel, 7},
    {"iChannel8", "samplerCube", GL_SAMPLER_CUBE, 1, InputValue::channel, 8},
    {"iChannel9", "samplerCube", GL_SAMPLER_CUBE, 1, InputValue::channel, 9},
    // GLSL Sandbox ("resolution" is the workbench's own)
    {"time", "float", GL_FLOAT, 1, InputValue::seconds, 0},
    {"mouse", "vec2", GL_FLOAT_VEC2, 1, InputValue::unit_mouse, 0},
    // The Book of Shaders / glslViewer
    {"u_time", "float", GL_FLOAT, 1, InputValue::seconds, 0},
    {"u_delta", "float", GL_FLOAT, 1, InputValue::delta_seconds, 0},
    {"u_frame", "int", GL_INT, 1, InputValue::frame, 0},
    {"u_resolution", "vec2", GL_FLOAT_VEC2, 1, InputValue::size2, 0},
    {"u_mouse", "vec2", GL_FLOAT_VEC2, 1, InputValue::pixel_mouse, 0},
    {"u_date", "vec4", GL_FLOAT_VEC4, 1, InputValue::u_date, 0},
    // glslViewer's cube map (its -C option there): channel 0's ("--channel 0=cube:FILE")
    {"u_cubeMap", "samplerCube", GL_SAMPLER_CUBE, 1, InputValue::channel, 0},
    // ISF (PASSINDEX and isf_FragNormCoord are macros of the declarations it gets)
    {"TIME", "float", GL_FLOAT, 1, InputValue::seconds, 0},
    {"TIMEDELTA", "float", GL_FLOAT, 1, InputValue::delta_seconds, 0},
    {"FRAMEINDEX", "int", GL_INT, 1, InputValue::frame, 0},
    {"DATE", "vec4", GL_FLOAT_VEC4, 1, InputValue::u_date, 0},
    {"RENDERSIZE", "vec2", GL_FLOAT_VEC2, 1, InputValue::size2, 0},
    // Fragmentarium (its "time" is GLSL Sandbox's, above)
    {"pixelSize", "vec2", GL_FLOAT_VEC2, 1, InputValue::pixel_size, 0},
    {"subframe", "int", GL_INT, 1, InputValue::subframe, 0},
    // Bonzomatic
    {"fGlobalTime", "float", GL_FLOAT, 1, InputValue::seconds, 0},
    {"fFrameTime", "float", GL_FLOAT, 1, InputValue::delta_seconds, 0},
    {"v2Resolution", "vec2", GL_FLOAT_VEC2, 1, InputValue::size2, 0},
    {"texFFT", "sampler1D", GL_SAMPLER_1D, 1, InputValue::fft, 0},
    {"texFFTSmoothed", "sampler1D", GL_SAMPLER_1D, 1, InputValue::fft_smoothed, 0},
    {"texFFTIntegrated", "sampler1D", GL_SAMPLER_1D, 1, InputValue::fft_integrated, 0},
};
// Worked out from the array itself, so a row added to or removed from the table changes the count
// with no second edit.
const int kDialectInputCount = static_cast<int>(sizeof kDialectInputs / sizeof kDialectInputs[0]);

// The three outputs are written only on a match, so a caller must test the result before reading
// them. The GLSL type handed back points into the static table and must not be freed.
bool is_dialect_input(const char* name, const char** glsl_type, unsigned* gl_type, int* array_size) {
    for (const DialectInput& input : kDialectInputs) {
        // The comparison is exact and case-sensitive: "time", "TIME" and "iTime" are three
        // separate rows.
        if (strcmp(input.name, name) != 0) continue;
        *glsl_type = input.glsl_type;
        *gl_type = input.type;
        *array_size = input.array_size;
        // Stopping here makes the first row win: "iChannel0" gives sampler2D, GL_SAMPLER_2D and 1,
        // never its volume or cube form. Moving the sampler3D rows above would change that answer.
        return true;
    }
    return false;
}

// A row of the right name but another type does not end the search: "iChannel2" with
// GL_SAMPLER_CUBE passes its 2D and 3D rows before it matches.
bool is_dialect_input_of_type(const char* name, unsigned gl_type) {
    for (const DialectInput& input : kDialectInputs)
        if (strcmp(input.name, name) == 0 && input.type == gl_type) return true;
    // Reached for an unknown name and also for a known one of another type, such as "iTime" with
    // GL_INT.
    return false;
}
