// PNG pictures, through libpng's simplified reader.
#include "media/picture_decoders.h"

#include <png.h>

#include <cstdint>
#include <cstring>

// True when every chunk but the image data fits in the rest of the file. libpng takes a buffer
// of an ancillary chunk's claimed length before reading it (a 100-byte file may claim half a
// gigabyte of text); image data is read as it streams, so a file cut in it is left to libpng.
// The file is read from its start and left there.
static bool chunks_fit(FILE* file, long file_size, std::string* error) {
    const long kSignature = 8, kHeader = 8, kFrame = 12;  // header: length, type; frame: + CRC
    long at = kSignature;
    unsigned char header[kHeader];
    bool fit = true;
    // Every chunk whose header is there: libpng takes the buffer once it has read the header.
    while (at + kHeader <= file_size && fseek(file, at, SEEK_SET) == 0 &&
           fread(header, 1, sizeof header, file) == sizeof header) {
        const uint32_t length = static_cast<uint32_t>(header[0]) << 24 |
                                static_cast<uint32_t>(header[1]) << 16 |
                                static_cast<uint32_t>(header[2]) << 8 | header[3];
        const bool image_data = std::memcmp(header + 4, "IDAT", 4) == 0;
        if (static_cast<long long>(length) > file_size - at - kFrame) {
            if (!image_data) {
                fit = false;
                *error = "a chunk claims " + std::to_string(length) +
                         " bytes, more than the file holds";
            }
            break;
        }
        if (std::memcmp(header + 4, "IEND", 4) == 0) break;
        at += kFrame + static_cast<long>(length);
    }
    rewind(file);
    return fit;
}

bool decode_png(FILE* file, long file_size, std::vector<unsigned char>* rgba, int* width,
                int* height, std::string* error) {
    if (file_size > 0 && !chunks_fit(file, file_size, error)) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    bool ok = png_image_begin_read_from_stdio(&image, file) != 0;
    if (ok && (image.width > kMaxPictureSide || image.height > kMaxPictureSide)) {
        png_image_free(&image);
        *error = "larger than " + std::to_string(kMaxPictureSide) + " pixels a side";
        return false;
    }
    // Rows hold at least a filter byte and a bit a pixel, and deflate shrinks data at most
    // 1032 times: a file too small for the size its header claims is refused before a buffer
    // of that size is made (a 75-byte file may claim a gigabyte).
    const double least_data = static_cast<double>(image.height) * (1.0 + (image.width + 7) / 8);
    if (ok && static_cast<double>(file_size) * 1032.0 < least_data) {
        png_image_free(&image);
        *error = "too small for the " + std::to_string(image.width) + "x" +
                 std::to_string(image.height) + " pixels it claims";
        return false;
    }
    if (ok) {
        image.format = PNG_FORMAT_RGBA;
        const size_t row = PNG_IMAGE_ROW_STRIDE(image);
        rgba->assign(PNG_IMAGE_BUFFER_SIZE(image, row), 0);
        // A negative stride stores the rows bottom up (libpng starts at the buffer's end).
        ok = png_image_finish_read(&image, nullptr, rgba->data(), -static_cast<png_int_32>(row),
                                   nullptr) != 0;
    }
    if (!ok) *error = image.message[0] ? image.message : "not a PNG image";
    png_image_free(&image);
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return ok;
}
