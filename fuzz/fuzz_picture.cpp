// The picture decoders (PNG, JPEG and Radiance HDR) on the input's bytes as an open file. A
// picture read is RGBA of its size (bytes, floats for HDR), within the largest side, and no
// larger than its file can hold: what deflate can expand (1032 times) into one-bit pixels for
// PNG, a bit per 8 x 8 block for JPEG, two bytes per run of 127 texels of a component for HDR.
#include "fuzz_support.h"

#include "media/picture_decoders.h"

#include <cstdint>
#include <cstdio>
#include <string>

using Decoder = bool (*)(FILE*, long, std::vector<unsigned char>*, int*, int*, std::string*);

static void decode(Decoder decoder, const char* kind, const uint8_t* data, size_t size,
                   double most_per_byte, size_t texel_bytes) {
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    fuzz_check(file != nullptr, "fmemopen failed");
    std::vector<unsigned char> rgba;
    int width = -1, height = -1;
    std::string error;
    if (decoder(file, static_cast<long>(size), &rgba, &width, &height, &error)) {
        fuzz_check(width >= 1 && height >= 1 && width <= kMaxPictureSide &&
                       height <= kMaxPictureSide,
                   std::string(kind) + ": size " + std::to_string(width) + "x" +
                       std::to_string(height));
        fuzz_check(rgba.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * texel_bytes,
                   std::string(kind) + ": RGBA of another size");
        fuzz_check(static_cast<double>(rgba.size()) <= most_per_byte * static_cast<double>(size) + 4096,
                   std::string(kind) + ": " + std::to_string(rgba.size()) + " bytes from a file of " +
                       std::to_string(size));
    } else {
        fuzz_check(!error.empty(), std::string(kind) + ": refused without saying why");
    }
    fclose(file);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    decode(decode_png, "PNG", data, size, 1032.0 * 8 * 4, 4);
    decode(decode_jpeg, "JPEG", data, size, 8.0 * 64 * 4, 4);
    decode(decode_hdr, "HDR", data, size, 127.0 / 8 * 16, 16);
    return 0;
}
