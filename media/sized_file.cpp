/*
 * Measures an opened regular file by seeking to its end, then rewinds it.
 */
#include "media/sized_file.h"

#include "platform/regular_file.h"

#include <cerrno>
#include <cstring>

FILE* open_sized_file(const std::string& path, long long* size, std::string* error) {
    bool not_regular = false;
    FILE* file = open_regular_file(path.c_str(), &not_regular);
    if (!file) {
        *error = not_regular ? "not a regular file" : strerror(errno);
        return nullptr;
    }
    *size = -1;
    // ftell also fails with -1, so either failure leaves the size unknown.
    if (fseek(file, 0, SEEK_END) == 0) *size = ftell(file);
    rewind(file);
    return file;
}
