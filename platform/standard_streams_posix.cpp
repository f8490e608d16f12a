// Standard streams on POSIX: isatty; stdout is binary already.
#include "platform/standard_streams.h"

#include <unistd.h>  // Required for: isatty()

bool stderr_is_terminal() { return isatty(2) != 0; }

void set_stdout_binary() {}

// Terminals here take the bytes as they come; the locale says how they are shown.
void show_utf8_on_console() {}
