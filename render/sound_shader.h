// Shadertoy's sound shaders: a program whose main calls mainSound for one sample a pixel,
// drawn into a float framebuffer a block of samples at a time and read back. Sample n of the
// sound is heard at n / kSoundRate seconds of the shader's time; Shadertoy plays the first
// kSoundShaderSeconds of it, and so does the workbench: after them, silence.
#pragma once

#include "source/pass_set.h"

#include <string>
#include <vector>

const int kSoundRate = 44100;
const long long kSoundShaderSeconds = 180;

// Builds the sound program of pass (a set's sound pass) on the current context. When it
// builds it takes the place of the one before; when not, that one stays. *messages gets the
// build's messages in compiler form, at the author's files and lines. False when it did not
// build.
bool build_sound_program(const PassSource& pass, std::vector<std::string>* messages);

// Deletes the sound program and what it draws into: the shader has no sound any more.
void release_sound_program();

// True when a sound program is in place.
bool sound_shader_present();

// Renders frames [first, first + count) of the current sound shader on the current GL
// context into stereo (interleaved L R, -1..1): silence where there is no sound program,
// before frame 0 and from kSoundShaderSeconds on. The GL state the frame loop uses (the
// framebuffers, viewport, program, pack buffer, texture unit 0) is as it was afterwards.
// False, with *error, when the driver cannot draw the samples.
bool render_sound_frames(long long first, int count, float* stereo, std::string* error);
