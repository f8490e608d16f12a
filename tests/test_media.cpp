// The channel file decoders on files the tests make (ImageMagick's pictures, volumes written
// here), without GL: pictures of each kind decode to what their PNG decodes to (HDR ones to
// their floats), the kind is
// told by the bytes and not the name, and files whose headers claim more than they hold are
// refused with their message before a buffer of the claimed size is made.
#include "media/channel_file.h"
#include "media/volume_file.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// The largest block operator new has been asked for since the last reset: a refused file must
// never have had a buffer of the size it claims. (Under valgrind, whose memcheck puts its own
// operator new and delete in place of these, nothing is counted; they are never inlined, so
// that it replaces both.)
static size_t g_largest_new = 0;

__attribute__((noinline)) void* operator new(size_t size) {
    if (size > g_largest_new) g_largest_new = size;
    void* block = malloc(size ? size : 1);
    if (!block) abort();
    return block;
}
__attribute__((noinline)) void operator delete(void* block) noexcept { free(block); }
__attribute__((noinline)) void operator delete(void* block, size_t) noexcept { free(block); }

namespace {

// Far below what any refused claim here would take, far above what reading a header takes.
const size_t kSmallAllocation = 1 << 20;

// Four 16 x 16 blocks, the top row red and green, the bottom row blue and white: flat areas
// that a JPEG keeps within a few levels. Made as PNG, then as JPEG baseline, progressive and
// greyscale, with a greyscale PNG to compare the last with.
void make_pictures(const std::string& dir) {
    const std::string base = "convert -size 32x32 xc:white -fill '#ff0000' -draw 'rectangle 0,0 15,15' "
                             "-fill '#00ff00' -draw 'rectangle 16,0 31,15' -fill '#0000ff' "
                             "-draw 'rectangle 0,16 15,31' ";
    ASSERT_EQ(system((base + "'" + dir + "/blocks.png'").c_str()), 0);
    ASSERT_EQ(system(("cd '" + dir + "' && convert blocks.png -quality 95 baseline.jpg && "
                      "convert blocks.png -quality 95 -interlace Plane progressive.jpg && "
                      "convert blocks.png -colorspace Gray grey.png && "
                      "convert blocks.png -colorspace Gray -quality 95 grey.jpg && "
                      "cp baseline.jpg named-as.png && "
                      "convert blocks.png -colorspace CMYK cmyk.jpg")
                         .c_str()),
              0);
}

// The start-of-frame segment of a JPEG: its offset, marker byte (0xC0 baseline, 0xC2
// progressive) and component count; offset 0 when there is none.
struct StartOfFrame {
    size_t at = 0;
    int marker = 0;
    int components = 0;
};
StartOfFrame start_of_frame(const std::string& jpeg) {
    size_t i = 2;
    while (i + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[i]) == 0xFF) {
        const int marker = static_cast<unsigned char>(jpeg[i + 1]);
        const size_t length = static_cast<unsigned char>(jpeg[i + 2]) << 8 | static_cast<unsigned char>(jpeg[i + 3]);
        if (marker >= 0xC0 && marker <= 0xC2 && i + 10 <= jpeg.size())
            return StartOfFrame{i, marker, static_cast<unsigned char>(jpeg[i + 9])};
        i += 2 + length;
    }
    return StartOfFrame{};
}

// Where the entropy-coded data of a JPEG's first scan starts.
size_t scan_data_at(const std::string& jpeg) {
    const size_t at = jpeg.find("\xFF\xDA");
    const size_t length = static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
    return at + 2 + length;
}

// The JPEG with the size its frame claims set to width x height.
std::string with_jpeg_size(std::string jpeg, unsigned width, unsigned height) {
    const size_t at = start_of_frame(jpeg).at;
    jpeg[at + 5] = static_cast<char>(height >> 8);
    jpeg[at + 6] = static_cast<char>(height & 255);
    jpeg[at + 7] = static_cast<char>(width >> 8);
    jpeg[at + 8] = static_cast<char>(width & 255);
    return jpeg;
}

// The PNG with the size its IHDR claims set to width x height (its CRC made right again).
std::string with_png_size(std::string png, unsigned width, unsigned height) {
    auto put32 = [&png](size_t at, uint32_t value) {
        for (int k = 0; k < 4; ++k) png[at + static_cast<size_t>(k)] = static_cast<char>(value >> (24 - 8 * k));
    };
    put32(16, width);  // after the signature, the chunk's length and "IHDR"
    put32(20, height);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
    put32(29, static_cast<uint32_t>(crc));
    return png;
}

// The PNG with a chunk after its IHDR that claims length bytes and holds only data.
std::string png_with_chunk(const std::string& png, uint32_t length, const char* type,
                           const std::string& data) {
    std::string chunk;
    for (int k = 0; k < 4; ++k) chunk += static_cast<char>(length >> (24 - 8 * k));
    chunk += std::string(type, 4) + data;
    const size_t after_ihdr = 8 + 12 + 13;
    return png.substr(0, after_ihdr) + chunk + png.substr(after_ihdr);
}

// A volume file: its header fields, then count bytes of texels.
std::string volume_file(uint32_t width, uint32_t height, uint32_t depth, int channels, int format,
                        const std::string& texels) {
    std::string file("BIN\0", 4);
    for (uint32_t value : {width, height, depth})
        for (int k = 0; k < 4; ++k) file += static_cast<char>(value >> (8 * k) & 255);
    file += static_cast<char>(channels);
    file += '\0';  // layout
    file += static_cast<char>(format & 255);
    file += static_cast<char>(format >> 8);
    return file + texels;
}

TEST(Media, PicturesOfEveryKindDecodeAsTheirPng) {
    const std::string dir = enter_temp_dir();
    make_pictures(dir);
    struct Case {
        const char* file;
        const char* png;     // the picture it should decode to
        int marker;          // of its JPEG frame; 0 for a PNG
        int components;
    } cases[] = {
        {"blocks.png", "blocks.png", 0, 0},
        {"baseline.jpg", "blocks.png", 0xC0, 3},
        {"progressive.jpg", "blocks.png", 0xC2, 3},
        {"grey.jpg", "grey.png", 0xC0, 1},
        {"named-as.png", "blocks.png", 0xC0, 3},  // a JPEG, whatever its name says
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.file;
        if (c.marker) {
            const StartOfFrame frame = start_of_frame(read_file(path));
            EXPECT_EQ(frame.marker, c.marker) << c.file;
            EXPECT_EQ(frame.components, c.components) << c.file;
        }
        EXPECT_EQ(file_kind(path), c.marker ? FileKind::jpeg : FileKind::png) << c.file;
        std::vector<unsigned char> got, want;
        int width = 0, height = 0, png_width = 0, png_height = 0;
        std::string error;
        ASSERT_TRUE(read_picture_rgba(path, &got, &width, &height, &error)) << c.file << ": " << error;
        ASSERT_TRUE(read_picture_rgba(dir + "/" + c.png, &want, &png_width, &png_height, &error));
        EXPECT_EQ(width, 32) << c.file;
        EXPECT_EQ(height, 32) << c.file;
        ASSERT_EQ(got.size(), want.size()) << c.file;
        // The centre of each block, rows counted from the bottom: the blue block is at the
        // bottom left, as in the PNG.
        for (int y : {8, 24})
            for (int x : {8, 24}) {
                const size_t i = (static_cast<size_t>(y) * 32 + static_cast<size_t>(x)) * 4;
                for (size_t k = 0; k < 4; ++k)
                    EXPECT_NEAR(got[i + k], want[i + k], 8) << c.file << " at " << x << "," << y;
            }
        const size_t bottom_left = (8 * 32 + 8) * 4;
        if (c.components != 1) {
            EXPECT_GT(got[bottom_left + 2], 200) << c.file << ": blue is at the bottom";
        }
        Texels texels;
        ASSERT_TRUE(read_channel_file(path, &texels, &error)) << c.file;
        EXPECT_EQ(texels.depth, 0);
        EXPECT_EQ(texels.components, 4);
        EXPECT_EQ(texels.bytes, got) << c.file;
    }
}

TEST(Media, VolumesDecodeAsWritten) {
    const std::string dir = enter_temp_dir();
    std::string bytes, floats;
    for (int i = 0; i < 4 * 2 * 3 * 2; ++i) bytes += static_cast<char>(i * 5);
    for (int i = 0; i < 2 * 2 * 2 * 4; ++i) {
        const float value = static_cast<float>(i) * 0.25f - 1.0f;
        floats.append(reinterpret_cast<const char*>(&value), 4);
    }
    struct Case {
        const char* name;
        std::string file;
        int width, height, depth, components;
        bool floats;
        std::string texels;
    } cases[] = {
        {"bytes, two channels", volume_file(4, 2, 3, 2, 0, bytes), 4, 2, 3, 2, false, bytes},
        {"floats, four channels", volume_file(2, 2, 2, 4, 10, floats), 2, 2, 2, 4, true, floats},
        {"bytes after the texels are left", volume_file(4, 2, 3, 2, 0, bytes + "tail"), 4, 2, 3, 2,
         false, bytes},
    };
    for (const Case& c : cases) {
        write_file(dir + "/v.bin", c.file);
        EXPECT_EQ(file_kind(dir + "/v.bin"), FileKind::volume) << c.name;
        Texels texels;
        std::string error;
        ASSERT_TRUE(read_channel_file(dir + "/v.bin", &texels, &error)) << c.name << ": " << error;
        EXPECT_EQ(texels.width, c.width) << c.name;
        EXPECT_EQ(texels.height, c.height) << c.name;
        EXPECT_EQ(texels.depth, c.depth) << c.name;
        EXPECT_EQ(texels.components, c.components) << c.name;
        EXPECT_EQ(texels.floats, c.floats) << c.name;
        EXPECT_EQ(std::string(texels.bytes.begin(), texels.bytes.end()), c.texels) << c.name;
    }
}

// Radiance HDR pictures decode to RGBA floats, rows bottom first, alpha 1: ImageMagick's
// (run-length coded, 16 wide) within RGBE's 8 bits of the largest component, and one stored
// flat under Radiance's other signature, whose 2, 1, 0.5 are exact. Only the float reader
// takes them.
TEST(Media, HdrPicturesDecodeToFloats) {
    const std::string dir = enter_temp_dir();
    ASSERT_EQ(system(("cd '" + dir + "' && convert -size 16x1 'xc:rgb(255,128,64)' -size 16x1 "
                      "'xc:rgb(64,255,0)' -append magick.hdr")
                         .c_str()),
              0);
    std::string flat = "#?RGBE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n";
    flat += std::string("\x80\x40\x20\x82", 4) + std::string("\x00\x00\x00\x00", 4);
    write_file(dir + "/flat.hdr", flat);
    struct Case {
        const char* file;
        int width, height;
        float bottom_left[3], top_right[3];
    } cases[] = {
        {"magick.hdr", 16, 2, {64 / 255.0f, 1, 0}, {1, 128 / 255.0f, 64 / 255.0f}},
        {"flat.hdr", 2, 1, {2, 1, 0.5f}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.file;
        EXPECT_EQ(file_kind(path), FileKind::hdr) << c.file;
        Texels texels;
        std::string error;
        ASSERT_TRUE(read_channel_file(path, &texels, &error)) << c.file << ": " << error;
        EXPECT_TRUE(texels.floats) << c.file;
        EXPECT_EQ(texels.components, 4) << c.file;
        ASSERT_EQ(texels.width, c.width) << c.file;
        ASSERT_EQ(texels.height, c.height) << c.file;
        ASSERT_EQ(texels.bytes.size(), static_cast<size_t>(c.width * c.height) * 4 * sizeof(float)) << c.file;
        const float* texel = reinterpret_cast<const float*>(texels.bytes.data());
        const float* last = texel + (texels.bytes.size() / sizeof(float) - 4);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(texel[k], c.bottom_left[k], 1.0f / 128) << c.file << ", bottom left " << k;
            EXPECT_NEAR(last[k], c.top_right[k], 1.0f / 128) << c.file << ", top right " << k;
        }
        EXPECT_EQ(texel[3], 1.0f) << c.file;
        EXPECT_EQ(last[3], 1.0f) << c.file;
        std::vector<unsigned char> rgba;
        int width = 0, height = 0;
        EXPECT_FALSE(read_picture_rgba(path, &rgba, &width, &height, &error)) << c.file;
        EXPECT_EQ(error, "an HDR picture, of floats, where bytes are read") << c.file;
    }
}

// Files whose headers lie, or that are of a kind not read: each refused with what is wrong,
// and never with a buffer of the size claimed.
TEST(Media, FilesThatClaimMoreThanTheyHoldAreRefusedUnread) {
    const std::string dir = enter_temp_dir();
    make_pictures(dir);
    const std::string jpeg = read_file(dir + "/baseline.jpg");
    const std::string png = read_file(dir + "/blocks.png");
    ASSERT_NE(start_of_frame(jpeg).at, 0u);
    ASSERT_EQ(system(("cd '" + dir + "' && convert -size 16x2 'xc:rgb(255,128,64)' magick.hdr").c_str()), 0);
    const std::string hdr = read_file(dir + "/magick.hdr");
    const std::string kHdrHeader = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";
    struct Case {
        const char* name;
        std::string file;
        std::string error;
    } cases[] = {
        {"a PNG claiming 16384 x 16384", with_png_size(png, 16384, 16384),
         "too small for the 16384x16384 pixels it claims"},
        {"a PNG claiming more than 16384 a side", with_png_size(png, 16385, 4),
         "larger than 16384 pixels a side"},
        {"a PNG whose text chunk claims 512 MB", png_with_chunk(png, 0x20000000u, "tEXt", "T"),
         "a chunk claims 536870912 bytes, more than the file holds"},
        {"a PNG ending in the header of such a chunk",
         png_with_chunk(png, 0x20000000u, "tEXt", "").substr(0, 8 + 25 + 8),
         "a chunk claims 536870912 bytes, more than the file holds"},
        {"a JPEG claiming 16384 x 16384", with_jpeg_size(jpeg, 16384, 16384),
         "too small for the 16384x16384 pixels it claims"},
        {"a JPEG claiming more than 16384 a side", with_jpeg_size(jpeg, 20000, 20000),
         "larger than 16384 pixels a side"},
        {"a JPEG cut in its scan", jpeg.substr(0, scan_data_at(jpeg) + 2), "the JPEG data ends too soon"},
        {"a CMYK JPEG", read_file(dir + "/cmyk.jpg"), "a CMYK JPEG, which is not read (save it as RGB)"},
        {"a JPEG that is only a start", jpeg.substr(0, 3), "not a JPEG image ("},
        {"an HDR claiming 16384 x 16384", kHdrHeader + "-Y 16384 +X 16384\n" + std::string(64, '\x81'),
         "too small for the 16384x16384 pixels it claims"},
        {"an HDR claiming more than 16384 a side", kHdrHeader + "-Y 4 +X 16385\n" + std::string(64, '\x81'),
         "larger than 16384 pixels a side"},
        {"an HDR cut in its data", hdr.substr(0, hdr.size() - 10), "the HDR data ends too soon"},
        // A run count of 0 does not move the reader on: it must still come to an end.
        {"an HDR of counts of 0", kHdrHeader + "-Y 2 +X 16\n" + std::string("\x02\x02\x00\x10", 4) +
                                      std::string(100, '\0'),
         "the HDR data ends too soon"},
        {"an HDR of another format", "#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 2 +X 2\n" + std::string(16, '\x81'),
         "not a Radiance HDR image ("},
        {"a volume a byte short", volume_file(4, 4, 4, 1, 0, std::string(63, 'x')),
         "too small for the 4x4x4 texels it claims (63 bytes of the 64 they take)"},
        {"a volume of floats claimed as 1 GB", volume_file(1024, 1024, 256, 1, 10, std::string(64, 'x')),
         "too small for the 1024x1024x256 texels it claims (64 bytes of the 1073741824 they take)"},
        {"a volume of no width", volume_file(0, 4, 4, 1, 0, std::string(64, 'x')),
         "a volume of 0x4x4 texels, which is empty"},
        {"a volume of absurd sides", volume_file(4, 4, 4000000000u, 1, 0, ""),
         "a volume of 4x4x4000000000 texels, larger than 2048 a side"},
        {"a volume of more than 1 GB", volume_file(2048, 2048, 2048, 4, 10, ""),
         "a volume of 2048x2048x2048 texels, more than 1024 MB"},
        {"a volume of no channels", volume_file(4, 4, 4, 0, 0, std::string(64, 'x')),
         "a volume of 0 channels (1 to 4 are read)"},
        {"a volume of five channels", volume_file(4, 4, 4, 5, 0, std::string(320, 'x')),
         "a volume of 5 channels (1 to 4 are read)"},
        {"a volume of an unknown format", volume_file(4, 4, 4, 1, 7, std::string(64, 'x')),
         "a volume of format 7 (0, bytes, and 10, 32-bit floats, are read)"},
        {"a volume header cut short", volume_file(4, 4, 4, 1, 0, "").substr(0, 12),
         "not a volume file (no \"BIN\" header)"},
        {"a sound", "RIFF....WAVE", "not a PNG, JPEG or Radiance HDR file"},
    };
    for (const Case& c : cases) {
        write_file(dir + "/lie", c.file);
        Texels texels;
        std::string error;
        g_largest_new = 0;
        EXPECT_FALSE(read_channel_file(dir + "/lie", &texels, &error)) << c.name;
        EXPECT_LT(g_largest_new, kSmallAllocation) << c.name;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name;
        EXPECT_TRUE(texels.bytes.empty()) << c.name;
    }
}

}  // namespace
