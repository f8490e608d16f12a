// The sound of a render (--render ... --audio OUT.wav): the sound shader's samples and the
// sound channels' music over the rendered span, written as a 16-bit 44.1 kHz stereo WAV file.
#pragma once

#include <string>

// Writes the sound from start_ms up to end_ms of the shader built on the current context
// into path: frames round(start_ms * 44.1) up to round(end_ms * 44.1), frame n heard at
// n / 44100 s, as the window plays them. A shader with no sound at all gives silence, with a
// warning. False, with a line on stderr, when it cannot be rendered or written (nothing is
// left at path then).
bool write_render_sound(const std::string& path, const std::string& shader_file, double start_ms,
                        double end_ms);
