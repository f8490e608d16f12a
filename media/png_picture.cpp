// PNG pictures, through libpng's simplified reader.
#include "media/picture_decoders.h"

#include <png.h>

bool decode_png(FILE* file, long file_size, std::vector<unsigned char>* rgba, int* width,
                int* height, std::string* error) {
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
