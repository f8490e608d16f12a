// Volume files: the header is checked against the file's own size before the texels are
// read, so a header that claims more than the file holds takes no memory.
#include "media/volume_file.h"

#include "media/sized_file.h"

#include <cstdint>
#include <cstring>

// Little-endian fields of the header.
static uint32_t le32(const unsigned char* bytes) {
    // Each byte is widened before its shift: a plain byte would promote to int, and one of 0x80 or
    // more shifted by 24 would not fit. Bytes 00 01 00 00 give 256.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
static unsigned le16(const unsigned char* bytes) {
    return static_cast<unsigned>(bytes[0]) | static_cast<unsigned>(bytes[1]) << 8;
}

// Reads nothing from disk: it judges the header against file_size and fills in the shape of
// texels, leaving its bytes empty for the caller to size. The header must have kVolumeHeaderSize
// readable bytes. On a refusal texels is untouched and error says why.
bool read_volume_header(const unsigned char* header, long long file_size, Texels* texels,
                        std::string* error) {
    // The size is tested first, so a short header is never compared. The comparison covers four
    // bytes, including the zero after the letters.
    if (file_size < kVolumeHeaderSize || memcmp(header, "BIN\0", 4) != 0) {
        *error = "not a volume file (no \"BIN\" header)";
        return false;
    }
    const uint32_t width = le32(header + 4), height = le32(header + 8), depth = le32(header + 12);
    const unsigned channels = header[16];
    // header[17] is the layout byte: Shadertoy's own files have 0, and nothing else is known.
    const unsigned format = le16(header + 18);
    const std::string size =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    if (width == 0 || height == 0 || depth == 0) {
        *error = "a volume of " + size + " texels, which is empty";
        return false;
    }
    if (width > kMaxVolumeSide || height > kMaxVolumeSide || depth > kMaxVolumeSide) {
        *error = "a volume of " + size + " texels, larger than " + std::to_string(kMaxVolumeSide) +
                 " a side";
        return false;
    }
    if (channels < 1 || channels > 4) {
        *error = "a volume of " + std::to_string(channels) + " channels (1 to 4 are read)";
        return false;
    }
    if (format != 0 && format != 10) {
        *error = "a volume of format " + std::to_string(format) +
                 " (0, bytes, and 10, 32-bit floats, are read)";
        return false;
    }
    // The cast on the first factor makes the whole product long long, where 32-bit factors could
    // wrap. A 32x32x32 volume of one float channel takes 32768 * 4 = 131072 bytes.
    const long long bytes = static_cast<long long>(width) * height * depth * channels *
                            (format == 10 ? 4 : 1);
    if (bytes > kMaxVolumeBytes) {
        *error = "a volume of " + size + " texels, more than " +
                 std::to_string(kMaxVolumeBytes >> 20) + " MB";
        return false;
    }
    // The first check keeps this difference from going negative. Bytes beyond the texels are
    // accepted and ignored.
    if (file_size - kVolumeHeaderSize < bytes) {
        *error = "too small for the " + size + " texels it claims (" +
                 std::to_string(file_size - kVolumeHeaderSize) + " bytes of the " +
                 std::to_string(bytes) + " they take)";
        return false;
    }
    texels->bytes.clear();
    texels->width = static_cast<int>(width);
    texels->height = static_cast<int>(height);
    texels->depth = static_cast<int>(depth);
    texels->components = static_cast<int>(channels);
    texels->floats = format == 10;
    return true;
}

bool read_volume(const std::string& path, Texels* texels, std::string* error) {
    long long file_size = -1;
    FILE* file = open_sized_file(path, &file_size, error);
    if (!file) return false;
    unsigned char header[kVolumeHeaderSize] = {};
    const size_t got = fread(header, 1, sizeof header, file);
    // A short read lowers file_size below the header's size, so read_volume_header refuses it at
    // its first check instead of judging the zeros that fill the rest.
    if (got < sizeof header) file_size = static_cast<long long>(got);
    if (!read_volume_header(header, file_size, texels, error)) {
        fclose(file);
        return false;
    }
    // Texels are stored as the file has them: floats little-endian, as every host here is.
    const size_t bytes = static_cast<size_t>(texels->width) * static_cast<size_t>(texels->height) *
                         static_cast<size_t>(texels->depth) *
                         static_cast<size_t>(texels->components) * (texels->floats ? 4u : 1u);
    // Sized only once the header has passed, so the allocation is bounded by both kMaxVolumeBytes
    // and the file's size.
    texels->bytes.resize(bytes);
    // The header read left the file positioned at the first texel.
    const bool whole = fread(texels->bytes.data(), 1, bytes, file) == bytes;
    fclose(file);
    if (!whole) {
        // The shape set from the header stays in texels after this failure; only the bytes are
        // emptied.
        texels->bytes.clear();
        *error = "the volume's texels end too soon";
        return false;
    }
    return true;
}
