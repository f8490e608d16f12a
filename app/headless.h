// The headless modes: checking a shader and rendering one frame to a PNG file, both on an
// offscreen context, with no window and no X server.
#pragma once

#include "app/command_line.h"
#include "app/headless_frame.h"
#include "platform/output_file.h"

#include <GL/gl.h>

// Reads file and builds it on a fresh offscreen context, printing the messages. Returns the
// exit status for a file that cannot be read (2), an output that cannot be opened (1) or a
// context that cannot be had (3); else -1, with *built telling whether it built and the
// context current. With output_path, the output is opened once the file is read and before
// any work on the context, so an unwritable path is reported at once.
int build_file(const std::string& file, bool* built, const std::string* output_path = nullptr,
               OutputFile* output = nullptr);

// --check: prints the messages of the check on stderr. Exit status: 0 when the program
// builds (warnings allowed), 1 when it does not, 2 when the file cannot be read, 3 when no
// OpenGL context can be had.
int run_check(const CommandLine& line);

// --render: renders shader.fs into line.render_path, with "resolution" the image's size, and
// its sound into line.audio_path when given (without a render_path, the sound alone).
// Exit status: 0 when the image is written, 1 when the shader does not build or the image
// cannot be made or written (nothing is written then), 2 when shader.fs cannot be read, 3
// when no OpenGL context can be had.
int run_render(const CommandLine& line);
