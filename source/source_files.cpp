// Reading shader files: whole, once, and only from regular files, so that a FIFO or a
// device never blocks the workbench.
#include "source/source_files.h"

#include "platform/regular_file.h"
#include "platform/standard_streams.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

const char* const kDefaultShaderFile = "shader.fs";

// All mutable state of this file.
static std::string g_read_error;  // what the last failed read of a file said

const std::string& last_read_error() { return g_read_error; }

// Reads the named file whole into a malloc'd buffer (one byte more than its size, so an
// empty file is no failure), only when it is a regular file and without ever blocking. False,
// with *error as the workbench reports it, when it cannot.
static bool read_whole_file(const char* name, char** data, GLint* size_out, std::string* error) {
    bool not_regular = false;
    FILE* file = open_regular_file(name, &not_regular);
    if (!file) {
        *error = not_regular ? std::string("Could not read file: ") + name + "."
                             : std::string(name) + ": " + strerror(errno);
        return false;
    }
    // A size that ftell could not tell is a file we cannot read as a source; one far beyond
    // any source is refused by its size alone (a sparse file of a gigabyte costs nothing).
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
    if (size < 0) {
        fclose(file);
        *error = std::string("Could not read file: ") + name + ".";
        return false;
    }
    if (static_cast<unsigned long>(size) > kMaxSourceBytes) {
        fclose(file);
        *error = std::string(name) + ": " + std::to_string(size) + " bytes (" +
                 std::to_string((size + (1 << 20) - 1) >> 20) + " MB), more than the " +
                 std::to_string(kMaxSourceBytes >> 20) + " MB a shader file may have";
        return false;
    }
    char* source = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
    if (!source) {
        fclose(file);
        *error = "Could not allocate read buffer.";
        return false;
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
        *error = std::string("Could not read file: ") + name + ".";
        return false;
    }
    *data = source;
    *size_out = static_cast<GLint>(size);
    return true;
}

char* read_shader_file(const char* name, GLint* size_out) {
    char* source = nullptr;
    if (read_whole_file(name, &source, size_out, &g_read_error)) return source;
    print_text(stderr, "%s\n", g_read_error.c_str());
    return nullptr;
}

bool read_text_file(const std::string& name, std::string* text, std::string* error) {
    char* data = nullptr;
    GLint size = 0;
    if (!read_whole_file(name.c_str(), &data, &size, error)) return false;
    text->assign(data, static_cast<size_t>(size));
    free(data);
    return true;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool is_absolute_path(const std::string& path) {
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
           (path.size() > 2 && isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
            (path[2] == '/' || path[2] == '\\'));
}

std::string file_identity(const std::string& path) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}
