// Copies the uniform values of one program into another built from the same source (the
// window's program and its variant with pixels shifted for sample points): whatever the
// frame uploaded into the one, the other draws with, without a list of what the workbench
// sets.
#pragma once

#include <GL/gl.h>

// Sets every active uniform of to that from has active too (samplers' units included) to its
// value in from. False when one of them has a type whose value cannot be read back here
// (doubles, non-square matrices); the others are copied still. to must be in use.
bool copy_uniform_values(GLuint from, GLuint to);
