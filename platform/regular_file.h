// Opening a file for reading only when it is a regular file, without ever blocking: a FIFO
// would hold the caller until some writer appeared, and a device or a directory is no file
// to read whole.
#pragma once

#include <cstdio>

// Opens name for binary reading. Returns null when it cannot be opened (errno says why), or
// when it is not a regular file (then *not_regular is set).
FILE* open_regular_file(const char* name, bool* not_regular);
