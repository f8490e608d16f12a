// PNG writing with libpng, through a temporary file renamed over the target.
#include "app/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Writes the image to an open file; false when libpng fails (it reports through longjmp).
static bool write_png_stream(FILE* file, const unsigned char* rgb, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // NOTE: libpng's own error path; no C++ object with a destructor lives in this frame.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb + static_cast<size_t>(y) * static_cast<size_t>(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool write_png_file(const std::string& path, const unsigned char* rgb, int width, int height) {
    std::string temporary = path + ".partial-XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        fprintf(stderr, "orvalis: cannot write %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    // mkstemp makes the file private; give it the mode a plain new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE* file = fdopen(fd, "wb");
    bool written = file && write_png_stream(file, rgb, width, height);
    written = written && fflush(file) == 0 && fsync(fileno(file)) == 0;
    const int write_error = errno;
    if (file) fclose(file);
    else close(fd);
    if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
    const int error = written ? errno : write_error;
    unlink(temporary.c_str());
    fprintf(stderr, "orvalis: cannot write %s: %s\n", path.c_str(),
            error ? strerror(error) : "image encoding failed");
    return false;
}
