// Atomic replacement on Windows: an exclusively created file beside the target, _commit, and
// MoveFileEx, which (unlike rename) replaces an existing target.
#include "platform/file_replace.h"

#include <windows.h>  // Required for: MoveFileExA(), GetCurrentProcessId()

#include <cerrno>
#include <fcntl.h>
#include <io.h>  // Required for: _open(), _commit()
#include <sys/stat.h>

FILE* create_file_beside(const std::string& path, std::string* temporary) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        *temporary = path + ".partial-" + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(attempt);
        const int fd = _open(temporary->c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                             _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            FILE* file = _fdopen(fd, "wb");
            if (!file) {
                _close(fd);
                _unlink(temporary->c_str());
            }
            return file;
        }
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

bool close_file_durably(FILE* file) {
    bool ok = fflush(file) == 0 && _commit(_fileno(file)) == 0;
    const int error = errno;
    ok = fclose(file) == 0 && ok;
    if (!ok && error) errno = error;
    return ok;
}

bool replace_file(const std::string& temporary, const std::string& path) {
    if (MoveFileExA(temporary.c_str(), path.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = EACCES;
    return false;
}
