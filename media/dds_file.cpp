// DDS files: the header is read from the bytes and checked against their number before any
// memory is taken for the texels; the first picture's rows are then copied (or widened from
// 16-bit floats, or put in RGBA order from bytes) into texels.
#include "media/dds_file.h"

#include "media/sized_file.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

static const size_t kHeaderSize = 128;  // "DDS " and the surface description
static const size_t kDx10HeaderSize = 20;

// Surface description flags, pixel format flags and the second capability word's.
static const uint32_t kPitchGiven = 0x8;
static const uint32_t kFourCc = 0x4, kRgb = 0x40, kLuminance = 0x20000;
static const uint32_t kCubeMap = 0x200, kVolume = 0x200000;

static uint32_t le32(const unsigned char* bytes) {
    // Putting the number together byte by byte works at any alignment, and widening before the
    // shift keeps a top byte of 128 or more out of the sign bit of an int. The caller must have
    // checked that four bytes are there.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// A 16-bit float as a 32-bit one.
static float from_half(uint16_t half) {
    const int sign = half >> 15 ? -1 : 1;
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    // Exponent 0 holds zero and the subnormals, which have no implied leading bit: mantissa 1 is
    // 2^-24, the smallest step.
    if (exponent == 0) return static_cast<float>(sign) * std::ldexp(static_cast<float>(mantissa), -24);
    if (exponent == 31) return mantissa ? NAN : static_cast<float>(sign) * INFINITY;
    // The implied bit 0x400 makes the mantissa an integer scaled by 1024, so the exponent's bias
    // of 15 grows by 10 to 25. For 0x3C00 the exponent is 15 and the mantissa 0: 1024 * 2^-10 = 1.
    return static_cast<float>(sign) * std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
}

// How a file's texels are laid out: bytes a texel, components, and how each is held.
enum class Layout { none, floats, halves, rgba8, bgra8, masks };
struct Format {
    // Staying at none is what marks a format as refused; read_dds_bytes then puts the refused text
    // into its error.
    Layout layout = Layout::none;
    int components = 4;
    // Bytes a texel takes in the file, not in the result: halves double in size when widened, and
    // 24-bit texels gain an alpha byte.
    int texel_bytes = 0;
    std::string refused;  // why the format is not read, when it is not
};

// The format a DX10 header's DXGI number names.
static Format dxgi_format(uint32_t dxgi) {
    switch (dxgi) {
        case 2: return {Layout::floats, 4, 16, ""};   // R32G32B32A32_FLOAT
        case 6: return {Layout::floats, 3, 12, ""};   // R32G32B32_FLOAT
        case 10: return {Layout::halves, 4, 8, ""};   // R16G16B16A16_FLOAT
        case 16: return {Layout::floats, 2, 8, ""};   // R32G32_FLOAT
        case 34: return {Layout::halves, 2, 4, ""};   // R16G16_FLOAT
        case 41: return {Layout::floats, 1, 4, ""};   // R32_FLOAT
        case 54: return {Layout::halves, 1, 2, ""};   // R16_FLOAT
        // The _SRGB variants share a case with the plain ones because the bytes are passed on as
        // stored, with no conversion and no mark of the difference.
        case 28: case 29: return {Layout::rgba8, 4, 4, ""};  // R8G8B8A8_UNORM(_SRGB)
        case 87: case 91: return {Layout::bgra8, 4, 4, ""};  // B8G8R8A8_UNORM(_SRGB)
        default: break;
    }
    Format format;
    if (dxgi >= 70 && dxgi <= 84) format.refused = "compressed blocks (BC1 to BC5)";
    else if (dxgi >= 94 && dxgi <= 99) format.refused = "compressed blocks (BC6H, BC7)";
    else format.refused = "DXGI format " + std::to_string(dxgi);
    return format;
}

// The format an older header's four-character code names.
static Format four_cc_format(const unsigned char* code) {
    // The older float formats keep a small number in the code's four bytes rather than letters, so
    // the code is first tried as a number and spelled out as text just for the refusal.
    const uint32_t number = le32(code);
    switch (number) {
        case 116: return {Layout::floats, 4, 16, ""};  // A32B32G32R32F: R first in memory
        case 115: return {Layout::floats, 2, 8, ""};   // G32R32F
        case 114: return {Layout::floats, 1, 4, ""};   // R32F
        case 113: return {Layout::halves, 4, 8, ""};   // A16B16G16R16F
        case 112: return {Layout::halves, 2, 4, ""};   // G16R16F
        case 111: return {Layout::halves, 1, 2, ""};   // R16F
        default: break;
    }
    Format format;
    std::string name;
    for (int i = 0; i < 4; ++i)
        name += code[i] >= 32 && code[i] < 127 ? static_cast<char>(code[i]) : '?';
    const bool compressed = name.compare(0, 3, "DXT") == 0 || name.compare(0, 3, "ATI") == 0 ||
                            name.compare(0, 2, "BC") == 0;
    format.refused = compressed ? "compressed blocks (" + name + ")"
                                : "the pixel format '" + name + "' (" + std::to_string(number) + ")";
    return format;
}

// One component of a masked texel as a byte: the mask's bits, scaled to 0-255.
static unsigned char masked(uint32_t texel, uint32_t mask) {
    // Without this return a zero mask would have no set bit for the loop below to stop at.
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1u)) ++shift;
    // Shifted down, the mask is also the largest value its bits can hold, so full scale maps to
    // 255. With the ten-bit mask 0x3FF00000, shift is 20 and top 1023, and a stored 512 gives 512
    // * 255 / 1023 = 127, rounded down.
    const uint32_t top = mask >> shift;
    return static_cast<unsigned char>(((texel & mask) >> shift) * 255u / top);
}

bool read_dds_bytes(const unsigned char* data, size_t size, Texels* texels, std::string* error) {
    *texels = Texels{};
    // The size test comes first: once 128 bytes are known to be there, the fixed offsets read
    // below, up to 112, need no checks of their own.
    if (size < kHeaderSize || memcmp(data, "DDS ", 4) != 0 || le32(data + 4) != 124) {
        *error = "not a DDS file (no \"DDS \" header)";
        return false;
    }
    const uint32_t flags = le32(data + 8), height = le32(data + 12), width = le32(data + 16);
    const uint32_t pitch = le32(data + 20), format_flags = le32(data + 80), caps2 = le32(data + 112);
    const std::string dimensions = std::to_string(width) + "x" + std::to_string(height);
    if (caps2 & (kCubeMap | kVolume)) {
        *error = std::string("a DDS ") + (caps2 & kCubeMap ? "cube map" : "volume") +
                 ", not a picture (only pictures are read from DDS files)";
        return false;
    }
    // Refusing zero here keeps height - 1 below from wrapping round, and the upper limit keeps the
    // size products well within 64 bits.
    if (width == 0 || height == 0 || width > kMaxDdsSide || height > kMaxDdsSide) {
        *error = "a DDS picture of " + dimensions + " texels (1 to " + std::to_string(kMaxDdsSide) +
                 " a side are read)";
        return false;
    }
    // Where the texels begin: 128, or 148 once a DX10 header has been stepped over.
    size_t start = kHeaderSize;
    Format format;
    uint32_t masks[4] = {0, 0, 0, 0};
    // DX10 is itself a four-character code, so it has to be tested before the older codes, which
    // would refuse it as an unknown one.
    if ((format_flags & kFourCc) && memcmp(data + 84, "DX10", 4) == 0) {
        if (size < kHeaderSize + kDx10HeaderSize) {
            *error = "a DDS file that ends inside its DX10 header";
            return false;
        }
        start += kDx10HeaderSize;
        if (le32(data + 132) != 3) {  // a 2D texture
            *error = "a DDS file of another dimension than a 2D picture";
            return false;
        }
        format = dxgi_format(le32(data + 128));
    } else if (format_flags & kFourCc) {
        format = four_cc_format(data + 84);
    } else if (format_flags & (kRgb | kLuminance)) {
        const uint32_t bits = le32(data + 88);
        // The masks follow one another in the order red, green, blue, alpha.
        for (int i = 0; i < 4; ++i) masks[i] = le32(data + 92 + 4 * i);
        if (bits == 32 || bits == 24) format = {Layout::masks, 4, static_cast<int>(bits / 8), ""};
        else format.refused = std::to_string(bits) + "-bit texels";
    } else {
        format.refused = "a pixel format of neither RGB masks nor a four-character code";
    }
    if (format.layout == Layout::none) {
        *error = "a DDS picture of " + format.refused + ", which is not read here";
        return false;
    }
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(format.texel_bytes);
    // A row of the file may be longer than its texels.
    const size_t stride = (flags & kPitchGiven) && pitch >= row ? pitch : row;
    // The last row needs no padding after it. Two rows of three 24-bit texels with a pitch of 12
    // need 12 + 9 = 21 bytes, not 24.
    const long long needed = static_cast<long long>(stride) * (height - 1) + static_cast<long long>(row);
    const bool wide = format.layout == Layout::floats || format.layout == Layout::halves;
    // This counts the result's bytes, not the file's. At 16384 a side, four byte components come
    // to exactly 1 GB and pass, while four floats come to 4 GB and are refused.
    const long long taken = static_cast<long long>(width) * height * format.components * (wide ? 4 : 1);
    if (taken > kMaxDdsBytes) {
        *error = "a DDS picture of " + dimensions + " texels, more than " + std::to_string(kMaxDdsBytes >> 20) +
                 " MB";
        return false;
    }
    // The subtraction cannot wrap, since size was checked against 128 and, for DX10, against 148.
    // This test has to stay ahead of the resize, so that a small file cannot claim a large
    // allocation.
    if (static_cast<long long>(size - start) < needed) {
        *error = "a DDS file too small for the " + dimensions + " texels it claims (" +
                 std::to_string(size - start) + " bytes of the " + std::to_string(needed) + " they take)";
        return false;
    }
    texels->width = static_cast<int>(width);
    texels->height = static_cast<int>(height);
    texels->components = format.components;
    texels->floats = wide;
    texels->bytes.resize(static_cast<size_t>(taken));
    unsigned char* out = texels->bytes.data();
    for (uint32_t y = 0; y < height; ++y) {
        // Each row starts from the stride, which skips any padding, while out runs straight on, so
        // the result is packed.
        const unsigned char* in = data + start + stride * y;
        // Float rows have the same size in the file and in the result, so they are copied whole;
        // the other layouts go texel by texel.
        if (format.layout == Layout::floats) {
            // Stored as the file has them: little-endian, as every host here is.
            memcpy(out, in, row);
            out += row;
            continue;
        }
        for (uint32_t x = 0; x < width; ++x, in += format.texel_bytes) {
            if (format.layout == Layout::halves) {
                // Two bytes are read and four written per component, so out moves on here while in
                // waits for the end of the texel.
                for (int c = 0; c < format.components; ++c, out += 4) {
                    const float value = from_half(static_cast<uint16_t>(in[2 * c] | in[2 * c + 1] << 8));
                    memcpy(out, &value, 4);
                }
            } else if (format.layout == Layout::rgba8 || format.layout == Layout::bgra8) {
                const bool bgr = format.layout == Layout::bgra8;
                *out++ = in[bgr ? 2 : 0];
                *out++ = in[1];
                *out++ = in[bgr ? 0 : 2];
                *out++ = in[3];
            } else {
                const uint32_t texel = format.texel_bytes == 4 ? le32(in)
                                                               : (in[0] | in[1] << 8 | in[2] << 16);
                // Luminance: its one mask for red, green and blue.
                const bool grey = (format_flags & kLuminance) && !(format_flags & kRgb);
                // A zero colour mask yields 0, but a zero alpha mask means the file has no alpha,
                // and the texel is made opaque with 255.
                for (int c = 0; c < 3; ++c) *out++ = masked(texel, masks[grey ? 0 : c]);
                *out++ = masks[3] ? masked(texel, masks[3]) : 255;
            }
        }
    }
    return true;
}

bool read_dds(const std::string& path, Texels* texels, std::string* error) {
    long long file_size = -1;
    FILE* file = open_sized_file(path, &file_size, error);
    if (!file) return false;
    // The 4096 bytes above the texel limit leave room for the headers and some padding. The size
    // is checked before the whole file is taken into memory.
    if (file_size < 0 || file_size > kMaxDdsBytes + 4096) {
        fclose(file);
        *error = file_size < 0 ? "its size cannot be told" : "a DDS file of more than " +
                                                                  std::to_string(kMaxDdsBytes >> 20) + " MB";
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(file_size));
    const bool whole = fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    fclose(file);
    if (!whole) {
        *error = "the DDS file could not be read whole";
        return false;
    }
    // An empty file gets this far with no bytes and is refused by the header's size test. Until
    // this call *texels is untouched, so the failures above leave it as the caller passed it.
    return read_dds_bytes(bytes.data(), bytes.size(), texels, error);
}
