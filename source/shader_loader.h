// Reading a shader file as a set of passes, whatever form it is in.
#pragma once

#include "source/pass_set.h"

#include <string>
#include <vector>

// True when the file (named file, holding text) is of a multi-pass form.
bool is_shader_set(const std::string& file, const std::string& text);

// Reads the set of the named file, whose text is given, and what it draws on (pass files,
// includes, looked up beside the file and then in include_dirs). False, with *error ("FILE:LINE:COLUMN: error: ..." where a place
// is known, else "FILE: error: ..."), when the set cannot be had: a file that cannot be read,
// malformed JSON, an input or pass of a kind the workbench cannot draw.
bool load_shader_set(const std::string& file, const std::string& text,
                     const std::vector<std::string>& include_dirs, ShaderSet* set,
                     std::string* error);
