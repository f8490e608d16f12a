// Regular files on Windows: a path in the working directory cannot be a pipe there, but it can
// be a directory or a device name (CON, NUL), which are refused before anything is read.
#include "platform/regular_file.h"

#include "platform/wide_text.h"

#include <sys/stat.h>

FILE* open_regular_file(const char* name, bool* not_regular) {
    *not_regular = false;
    // Names are UTF-8; the wide calls take any name, the narrow ones only the code page's.
    const std::wstring wide_name = wide_text(name);
    FILE* file = _wfopen(wide_name.c_str(), L"rb");
    if (!file) {
        struct _stat info {};
        *not_regular = _wstat(wide_name.c_str(), &info) == 0;  // there, but not to be opened as a file
        return nullptr;
    }
    struct _stat info {};
    if (_fstat(_fileno(file), &info) != 0 || !(info.st_mode & _S_IFREG)) {
        fclose(file);
        *not_regular = true;
        return nullptr;
    }
    return file;
}
