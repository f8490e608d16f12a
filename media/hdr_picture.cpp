// Radiance HDR (RGBE) pictures, through stb_image's reader (Debian's libstb-dev, compiled here
// with its HDR reader alone): colours as 32-bit floats, values above 1 kept, alpha 1.
//
// stb_image reads past the end of its data as zero bytes, and a run-length count of zero does
// not move its scanline on: a file cut short (or holding such a count) would keep it reading
// for ever. So it reads through callbacks that, once the file is used up, give bytes that
// always move it on (0x81: a run of one texel, or a row that is not run-length coded, read
// texel by texel), and the picture is refused as cut short.
#include "media/picture_decoders.h"

#pragma GCC diagnostic push
// Its warnings are not ours (where its header is not a system one, as in the Windows build).
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_HDR
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <cstring>

namespace {

// What the reader's callbacks read from, and whether they ran past its end.
struct HdrSource {
    FILE* file;
    bool ran_out;
};

const char kFiller = static_cast<char>(0x81);

int read_bytes(void* user, char* data, int size) {
    HdrSource* source = static_cast<HdrSource*>(user);
    const size_t got = source->ran_out ? 0 : fread(data, 1, static_cast<size_t>(size), source->file);
    if (got < static_cast<size_t>(size)) {
        if (got == 0) source->ran_out = true;
        if (source->ran_out) {
            memset(data, kFiller, static_cast<size_t>(size));
            return size;
        }
    }
    return static_cast<int>(got);
}

void skip_bytes(void* user, int n) {
    HdrSource* source = static_cast<HdrSource*>(user);
    if (fseek(source->file, n, SEEK_CUR) != 0) source->ran_out = true;
}

int at_end(void* user) { return static_cast<HdrSource*>(user)->ran_out ? 1 : 0; }

// The fewest bytes that can hold width x height texels: the reader takes rows 8 to 32767 wide
// as run-length coded (a row's 4-byte start, then for each of its 4 components at least two
// bytes for every 127 texels), and others as 4 bytes a texel.
double least_bytes(int width, int height) {
    if (width >= 8 && width < 32768) return height * (4.0 + 8.0 * ((width + 126) / 127));
    return 4.0 * width * height;
}

}  // namespace

bool decode_hdr(FILE* file, long file_size, std::vector<unsigned char>* rgba, int* width,
                int* height, std::string* error) {
    int w = 0, h = 0, components = 0;
    // The header alone, read from the file as it is: it ends where the file does.
    if (!stbi_info_from_file(file, &w, &h, &components)) {
        *error = "not a Radiance HDR image (a \"FORMAT=32-bit_rle_rgbe\" header with a -Y H +X W size)";
        return false;
    }
    *width = w;
    *height = h;
    if (w <= 0 || h <= 0) {
        *error = "an HDR image of " + std::to_string(w) + "x" + std::to_string(h) + " pixels, which is empty";
        return false;
    }
    if (w > kMaxPictureSide || h > kMaxPictureSide) {
        *error = "larger than " + std::to_string(kMaxPictureSide) + " pixels a side";
        return false;
    }
    if (file_size >= 0 && static_cast<double>(file_size) < least_bytes(w, h)) {
        *error = "too small for the " + std::to_string(w) + "x" + std::to_string(h) + " pixels it claims";
        return false;
    }
    rewind(file);
    HdrSource source{file, false};
    const stbi_io_callbacks callbacks{read_bytes, skip_bytes, at_end};
    float* texels = stbi_loadf_from_callbacks(&callbacks, &source, &w, &h, &components, 4);
    if (!texels || w != *width || h != *height) {
        stbi_image_free(texels);
        const char* reason = stbi_failure_reason();
        *error = std::string("not a Radiance HDR image (") + (reason ? reason : "unreadable") + ")";
        return false;
    }
    if (source.ran_out) {
        stbi_image_free(texels);
        *error = "the HDR data ends too soon";
        return false;
    }
    // Rows bottom first: the file's first row (its -Y, the top) goes last.
    const size_t row = static_cast<size_t>(w) * 4 * sizeof(float);
    rgba->resize(row * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        memcpy(rgba->data() + row * static_cast<size_t>(h - 1 - y),
               reinterpret_cast<const unsigned char*>(texels) + row * static_cast<size_t>(y), row);
    stbi_image_free(texels);
    return true;
}
