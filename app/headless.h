// The headless modes: checking a shader and rendering one frame to a PNG file, both on an
// offscreen context, with no window and no X server.
#pragma once

#include "app/command_line.h"

// --check: prints the messages of the check on stderr. Exit status: 0 when the program
// builds (warnings allowed), 1 when it does not, 2 when the file cannot be read, 3 when no
// OpenGL context can be had.
int run_check(const CommandLine& line);

// --render: renders shader.fs into line.render_path, with "resolution" the image's size.
// Exit status: 0 when the image is written, 1 when the shader does not build or the image
// cannot be made or written (nothing is written then), 2 when shader.fs cannot be read, 3
// when no OpenGL context can be had.
int run_render(const CommandLine& line);
