// Standard streams on POSIX: isatty; stdout is binary already, and terminals take the bytes
// as they come (the locale says how they are shown).
#include "platform/standard_streams.h"

#include <unistd.h>  // Required for: isatty()

bool stderr_is_terminal() { return isatty(2) != 0; }

void set_stdout_binary() {}

bool write_text(FILE* stream, const char* text, size_t size) {
    return fwrite(text, 1, size, stream) == size;
}
