// Reading shader files.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <string>

// The shader file when the command line names none, in the working directory.
extern const char* const kDefaultShaderFile;

// The largest file read as a source, an include or a JSON export (16 MB): real ones are a
// few hundred kilobytes at most, and a bigger one is refused by its size before any of it
// is read.
const size_t kMaxSourceBytes = size_t(16) << 20;

// Reads the named shader file whole, without ever blocking (only a regular file is read).
// Returns a malloc'd buffer of *size bytes for the caller to free, or null after writing the
// failure to stderr as the workbench reports it ("NAME: <system error>", "Could not read file:
// NAME.", "NAME: N bytes, more than ...", "Could not allocate read buffer.").
char* read_shader_file(const char* name, GLint* size);

// The same read into text, printing nothing: false with *error (as read_shader_file would
// print it, without the line end) when the file cannot be read.
bool read_text_file(const std::string& name, std::string* text, std::string* error);

// What the last failed read of read_shader_file said, as it was written to stderr (without the line end).
const std::string& last_read_error();

// The folder part of a path, with its separator ("" when none), and whether a path is
// absolute (on either platform).
std::string folder_of(const std::string& path);
bool is_absolute_path(const std::string& path);

// One name per file, however the path to it was written (the canonical path where it can be
// had, else the path as given).
std::string file_identity(const std::string& path);
