// The standard streams as a command-line tool needs them: whether stderr is a terminal (a
// progress line is drawn only there), stdout made binary (frames of a video stream must
// reach a pipe byte for byte; Windows would turn "\n" into "\r\n"), and the program's text
// written so that a console shows it as it is (file names beyond ASCII).
#pragma once

#include <cstddef>
#include <cstdio>

#if defined(__MINGW32__)
#define ORVALIS_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define ORVALIS_PRINTF_FORMAT printf
#endif

bool stderr_is_terminal();

void set_stdout_binary();

// Writes size bytes of UTF-8 text to stream, as all the program's messages go. A Windows
// console takes it through its own wide-character output (its code page would show the bytes
// beyond ASCII as other letters); anywhere else (a file, a pipe, a terminal on Linux) the
// bytes go as they are. False when the write failed.
bool write_text(FILE* stream, const char* text, size_t size);

// Formats as fprintf does, then writes as write_text does. False when the write failed.
bool print_text(FILE* stream, const char* format, ...)
    __attribute__((format(ORVALIS_PRINTF_FORMAT, 2, 3)));
