// Opening a media file with its size, so that its header can be checked against the bytes
// the file holds before any memory is taken for what the header claims.
#pragma once

#include <cstdio>
#include <string>

// Opens path for binary reading (a regular file only) at its start, with its size in *size
// (-1 when it cannot be told). Null, with *error saying why, when it cannot be opened.
FILE* open_sized_file(const std::string& path, long long* size, std::string* error);
