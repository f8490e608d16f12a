// Channel files: the first bytes say which decoder reads a file, whatever its name.
#include "media/channel_file.h"

#include "media/dds_file.h"
#include "media/picture_decoders.h"
#include "media/sized_file.h"
#include "media/volume_file.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

// The most bytes the kinds are told by.
static const size_t kKindBytes = 11;

// The kind of what starts with these bytes (n of them).
static FileKind kind_of_bytes(const unsigned char* bytes, size_t n) {
    // Every test checks n before it compares, because the callers' buffers are zero-filled: a
    // three-byte file holding "BIN" would otherwise pass for a volume on a zero that was not read
    // from it.
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n >= 8 && memcmp(bytes, kPng, 8) == 0) return FileKind::png;
    if (n >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return FileKind::jpeg;
    // Radiance's two signatures.
    if ((n >= 11 && memcmp(bytes, "#?RADIANCE\n", 11) == 0) || (n >= 7 && memcmp(bytes, "#?RGBE\n", 7) == 0))
        return FileKind::hdr;
    if (n >= 4 && memcmp(bytes, "BIN\0", 4) == 0) return FileKind::volume;
    if (n >= 4 && memcmp(bytes, "DDS ", 4) == 0) return FileKind::dds;
    return FileKind::other;
}

FileKind file_kind(const std::string& path) {
    bool not_regular = false;
    FILE* file = open_regular_file(path.c_str(), &not_regular);
    if (!file) return FileKind::unreadable;
    unsigned char bytes[kKindBytes] = {};
    // A short count is no failure here: an empty file gives n = 0, matches no signature and comes
    // out as other, while unreadable is kept for a file that could not be opened.
    const size_t n = fread(bytes, 1, sizeof bytes, file);
    fclose(file);
    return kind_of_bytes(bytes, n);
}

bool read_picture(const std::string& path, Texels* texels, std::string* error) {
    *texels = Texels{};
    long long size = -1;
    FILE* file = open_sized_file(path, &size, error);
    if (!file) return false;
    const long file_size = static_cast<long>(size);
    unsigned char bytes[kKindBytes] = {};
    const FileKind kind = kind_of_bytes(bytes, fread(bytes, 1, sizeof bytes, file));
    // The kind test has consumed up to 11 bytes, and the decoders are handed this same open file,
    // so it goes back to the start first.
    rewind(file);
    bool ok = false;
    if (kind == FileKind::jpeg) {
        ok = decode_jpeg(file, file_size, &texels->bytes, &texels->width, &texels->height, error);
    } else if (kind == FileKind::png) {
        ok = decode_png(file, file_size, &texels->bytes, &texels->width, &texels->height, error);
    } else if (kind == FileKind::hdr) {
        ok = decode_hdr(file, file_size, &texels->bytes, &texels->width, &texels->height, error);
        texels->floats = true;
    } else {
        *error = kind == FileKind::volume ? "a volume, not a picture"
                 : kind == FileKind::dds  ? "a DDS table, not a PNG, JPEG or HDR picture"
                                          : "not a PNG, JPEG or Radiance HDR file";
    }
    fclose(file);
    // Whatever a decoder wrote before failing is dropped, and so is the floats flag set for HDR,
    // so a false return leaves an empty picture.
    if (!ok) *texels = Texels{};
    return ok;
}

bool read_picture_rgba(const std::string& path, std::vector<unsigned char>* rgba, int* width,
                       int* height, std::string* error) {
    Texels picture;
    bool ok = read_picture(path, &picture, error);
    // The HDR test needs the decoded picture's floats flag, so it comes after the read; clearing
    // ok then empties all three outputs below, as for a failed read.
    if (ok && picture.floats) {
        ok = false;
        *error = "an HDR picture, of floats, where bytes are read";
    }
    *rgba = ok ? std::move(picture.bytes) : std::vector<unsigned char>{};
    *width = ok ? picture.width : 0;
    *height = ok ? picture.height : 0;
    return ok;
}

bool read_channel_file(const std::string& path, Texels* texels, std::string* error) {
    *texels = Texels{};
    // This opens and closes the file once just to choose a reader, which opens it again by path.
    // Unreadable and other kinds also go on to read_picture, which sets the error text for them.
    const FileKind kind = file_kind(path);
    if (kind == FileKind::volume) return read_volume(path, texels, error);
    if (kind == FileKind::dds) return read_dds(path, texels, error);
    return read_picture(path, texels, error);
}

void flip_picture_rows(Texels* texels) {
    const size_t row = static_cast<size_t>(texels->width) * static_cast<size_t>(texels->components) *
                       (texels->floats ? 4u : 1u);
    unsigned char* bytes = texels->bytes.data();
    // Halving the height leaves an odd middle row in place: with 5 rows, 0 swaps with 4 and 1 with
    // 3. A height of 0 or 1 swaps nothing.
    for (int y = 0; y < texels->height / 2; ++y) {
        unsigned char* top = bytes + row * static_cast<size_t>(y);
        std::swap_ranges(top, top + row, bytes + row * static_cast<size_t>(texels->height - 1 - y));
    }
}
