// The starting values of the shader's own uniforms the command line gives: --preset, then
// --set over it.
#pragma once

#include "app/command_line.h"

// Applies them (after the build). Returns -1, or 2 after a usage error on stderr for a preset
// or a name the shader does not have or a value that does not fit.
int apply_start_values(const CommandLine& line);
