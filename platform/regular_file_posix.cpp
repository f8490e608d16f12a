// Regular files on POSIX: opened with O_NONBLOCK, so a FIFO does not wait for a writer, then
// checked with fstat before anything is read.
#include "platform/regular_file.h"

#include <fcntl.h>     // Required for: open(), O_NONBLOCK
#include <sys/stat.h>  // Required for: fstat(), S_ISREG()
#include <unistd.h>    // Required for: close()

FILE* open_regular_file(const char* name, bool* not_regular) {
    *not_regular = false;
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    FILE* file = nullptr;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        *not_regular = true;
    }
    return file;
}
