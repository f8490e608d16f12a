// Replacing a file atomically: a new file is written beside the target under a temporary
// name, flushed to disk, then put in the target's place in one step, so a reader (or a crash)
// sees either the old file or the whole new one, never a part.
#pragma once

#include <cstdio>
#include <string>

// Creates a new, empty temporary file beside path for binary writing; its name goes to
// *temporary. Null, with errno set, when it cannot be created.
FILE* create_file_beside(const std::string& path, std::string* temporary);

// Flushes the file to disk and closes it; false (with errno set) when that failed. The file
// is closed either way.
bool close_file_durably(FILE* file);

// Puts temporary in the place of path, replacing what was there; false (with errno set) when
// it cannot.
bool replace_file(const std::string& temporary, const std::string& path);
