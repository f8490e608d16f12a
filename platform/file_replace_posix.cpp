// Atomic replacement on POSIX: mkstemp beside the target, fsync, rename.
#include "platform/file_replace.h"

#include <cerrno>
#include <cstdlib>     // Required for: mkstemp()
#include <sys/stat.h>  // Required for: fchmod(), umask()
#include <unistd.h>

FILE* create_file_beside(const std::string& path, std::string* temporary) {
    *temporary = path + ".partial-XXXXXX";
    const int fd = mkstemp(&(*temporary)[0]);
    if (fd < 0) return nullptr;
    // mkstemp makes the file private; give it the mode a plain new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        close(fd);
        unlink(temporary->c_str());
        errno = error;
    }
    return file;
}

bool close_file_durably(FILE* file) {
    bool ok = fflush(file) == 0 && fsync(fileno(file)) == 0;
    const int error = errno;
    ok = fclose(file) == 0 && ok;
    if (!ok && error) errno = error;
    return ok;
}

bool replace_file(const std::string& temporary, const std::string& path) {
    return rename(temporary.c_str(), path.c_str()) == 0;
}
