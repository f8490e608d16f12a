// Standard streams on Windows: the C runtime's _isatty and _setmode, and WriteConsoleW for a
// stream that is a console. A console shows the bytes a program writes through its code page
// (by default a legacy one, which shows UTF-8 bytes beyond ASCII as other letters); its
// wide-character output takes the text as such. A redirected stream gets the UTF-8 bytes.
#include "platform/standard_streams.h"

#include "platform/interrupted_end.h"

#include <fcntl.h>    // Required for: _O_BINARY
#include <io.h>       // Required for: _isatty(), _setmode(), _get_osfhandle()
#include <windows.h>  // Required for: GetConsoleMode(), WriteConsoleW()

#include <string>

// The most UTF-16 units one WriteConsoleW call is given (older consoles refuse big writes).
static const size_t kConsoleChunk = 8192;

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

void set_stdout_binary() { _setmode(_fileno(stdout), _O_BINARY); }

// The console stream is attached to, or nullptr when it is none (a file, a pipe, NUL).
static HANDLE console_of(FILE* stream) {
    const intptr_t os_handle = _get_osfhandle(_fileno(stream));
    if (os_handle == -1) return nullptr;
    const HANDLE handle = reinterpret_cast<HANDLE>(os_handle);
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) ? handle : nullptr;
}

bool write_text(FILE* stream, const char* text, size_t size) {
    if (interrupt_is_ending_process()) return true;  // nobody will read it
    const HANDLE console = console_of(stream);
    if (!console) {
        // The C library buffers a redirected standard error: flushed at once, so a reader
        // (an editor, a log) sees a message when it is said, as on Linux.
        const bool written = fwrite(text, 1, size, stream) == size;
        return (stream == stderr ? fflush(stream) == 0 : true) && written;
    }
    if (fflush(stream) != 0) return false;  // what was written before goes first
    // Bytes that are no UTF-8 become U+FFFD.
    std::wstring wide;
    if (size > 0) {
        const int units = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0);
        if (units <= 0) return false;
        wide.resize(static_cast<size_t>(units));
        MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), &wide[0], units);
    }
    for (size_t done = 0; done < wide.size();) {
        size_t count = wide.size() - done < kConsoleChunk ? wide.size() - done : kConsoleChunk;
        // A surrogate pair stays whole.
        if (done + count < wide.size() && IS_HIGH_SURROGATE(wide[done + count - 1])) --count;
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(count), &written, nullptr) ||
            written == 0)
            return false;
        done += written;
    }
    return true;
}
