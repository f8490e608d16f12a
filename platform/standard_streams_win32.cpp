// Standard streams on Windows: the C runtime's _isatty and _setmode, and the console's code
// page (by default a legacy one, which shows UTF-8 bytes as other letters).
#include "platform/standard_streams.h"

#include <cstdio>
#include <fcntl.h>  // Required for: _O_BINARY
#include <io.h>     // Required for: _isatty(), _setmode()
#include <windows.h>  // Required for: SetConsoleOutputCP()

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

void set_stdout_binary() { _setmode(_fileno(stdout), _O_BINARY); }

void show_utf8_on_console() { SetConsoleOutputCP(CP_UTF8); }
