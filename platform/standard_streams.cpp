// Formatting the program's messages; each platform's file writes them.
#include "platform/standard_streams.h"

#include <cstdarg>
#include <string>

// Formats into a stack buffer first, and a second time on the heap only when the text turns out
// longer.
bool print_text(FILE* stream, const char* format, ...) {
    char small[512];
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(small, sizeof small, format, arguments);
    va_end(arguments);
    if (length < 0) return false;
    // At most 511 characters fit: the terminator takes the last byte.
    if (static_cast<size_t>(length) < sizeof small) return write_text(stream, small, length);
    std::string large(static_cast<size_t>(length) + 1, '\0');
    // The first vsnprintf used up the argument list, so it is started again.
    va_start(arguments, format);
    vsnprintf(&large[0], large.size(), format, arguments);
    va_end(arguments);
    return write_text(stream, large.data(), static_cast<size_t>(length));
}
