// Reading shader files.
#pragma once

#include <GL/gl.h>

#include <string>

// Reads the named shader file whole, without ever blocking (only a regular file is read).
// Returns a malloc'd buffer of *size bytes for the caller to free, or null after writing the
// failure to stderr as the workbench reports it ("NAME: <system error>", "Could not read file:
// NAME.", "Could not allocate read buffer.").
char* read_shader_file(const char* name, GLint* size);

// What the last failed read said, as it was written to stderr (without the line end).
const std::string& last_read_error();
