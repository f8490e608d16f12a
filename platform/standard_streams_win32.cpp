// Standard streams on Windows: the C runtime's _isatty and _setmode.
#include "platform/standard_streams.h"

#include <cstdio>
#include <fcntl.h>  // Required for: _O_BINARY
#include <io.h>     // Required for: _isatty(), _setmode()

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

void set_stdout_binary() { _setmode(_fileno(stdout), _O_BINARY); }
