// Reading shader files: whole, once, and only from regular files, so that a FIFO or a
// device never blocks the workbench.
#include "source/source_files.h"

#include "platform/regular_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// All mutable state of this file.
static std::string g_read_error;  // what the last failed read of a file said

const std::string& last_read_error() { return g_read_error; }

// Opens the shader file for reading, only when it is a regular file and without ever
// blocking. Returns null after reporting the failure on stderr.
static FILE* open_shader_file(const char* name) {
    bool not_regular = false;
    FILE* file = open_regular_file(name, &not_regular);
    if (!file) {
        // Kept before reporting: writing to stderr may change errno (a file or a pipe).
        const int error = errno;
        if (not_regular) fprintf(stderr, "Could not read file: %s.\n", name);
        else fprintf(stderr, "%s: %s\n", name, strerror(error));
        g_read_error = not_regular ? std::string("Could not read file: ") + name + "."
                                   : std::string(name) + ": " + strerror(error);
    }
    return file;
}

char* read_shader_file(const char* name, GLint* size_out) {
    FILE* file = open_shader_file(name);
    if (!file) return nullptr;
    // A size that GL's signed length cannot carry (or that ftell could not tell) is a file
    // we cannot read as a source.
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
    if (size < 0 || size > INT_MAX) {
        fclose(file);
        fprintf(stderr, "Could not read file: %s.\n", name);
        g_read_error = std::string("Could not read file: ") + name + ".";
        return nullptr;
    }
    // One byte more than the size keeps malloc(0) from looking like a failure.
    char* source = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
    if (!source) {
        fclose(file);
        fprintf(stderr, "Could not allocate read buffer.\n");
        g_read_error = "Could not allocate read buffer.";
        return nullptr;
    }
    size_t read = 0;
    if (fseek(file, 0, SEEK_SET) == 0) read = fread(source, 1, static_cast<size_t>(size), file);
    // A file with more in it than its size says (a /proc file says 0) is not what it seems,
    // and neither is one that grew while it was read: either way the source would be cut.
    char extra = 0;
    const bool longer = read == static_cast<size_t>(size) && fread(&extra, 1, 1, file) == 1;
    fclose(file);
    if (read < static_cast<size_t>(size) || longer) {
        free(source);
        fprintf(stderr, "Could not read file: %s.\n", name);
        g_read_error = std::string("Could not read file: ") + name + ".";
        return nullptr;
    }
    *size_out = static_cast<GLint>(size);
    return source;
}

