// Channels of JPEG and HDR pictures and of volumes in renders of the built workbench, run as
// processes without a display: each way of naming a channel's file (--channel, "#iChannelN"
// lines, a JSON export's inputs) draws what the file holds, the right way up, an HDR picture
// with its values above 1, and a volume is read by a sampler3D with its size in
// iChannelResolution. Files that cannot be read are said.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using Outcome = ProcessOutcome;

// A Shadertoy export of one image pass with code, reading channel n of the kind (ctype) from
// the file files[n] on Shadertoy's server, with the sampler given.
std::string export_reading(const std::string& code, const char* ctype,
                           const std::vector<std::string>& files, const char* sampler) {
    std::string inputs;
    for (size_t n = 0; n < files.size(); ++n)
        inputs += std::string(n ? ", " : "") + "{\"channel\": " + std::to_string(n) + ", \"ctype\": \"" +
                  ctype + "\", \"src\": \"/media/a/" + files[n] + "\", \"sampler\": " + sampler + "}";
    return std::string("{\"Shader\": {\"info\": {\"id\": \"test\"}, \"renderpass\": [{\"type\": \"image\", "
                       "\"name\": \"Image\", \"code\": ") +
           json_quoted(code) + ", \"inputs\": [" + inputs + "], \"outputs\": []}]}}";
}

// The ways a render is told its channels' files.
enum class Naming { option, line, json };
const char* name_of(Naming naming) {
    return naming == Naming::option ? "--channel" : naming == Naming::line ? "#iChannelN" : "JSON";
}

// Writes the shader for code reading channel n from files[n], named as naming says, and
// renders it at size: the image, or an empty one after a failed test.
Image render_reading(const std::string& dir, const std::string& code,
                     const std::vector<std::string>& files, Naming naming, const char* ctype,
                     const char* size) {
    std::vector<std::string> args{"--render", "out.png", "--size", size};
    std::string lines;
    for (size_t n = 0; n < files.size(); ++n) {
        if (naming == Naming::option) args.insert(args.end(), {"--channel", std::to_string(n) + "=" + files[n]});
        lines += "#iChannel" + std::to_string(n) + " \"file://" + files[n] + "\"\n";
    }
    if (naming == Naming::json) {
        write_file(dir + "/s.json",
                   export_reading(code, ctype, files,
                                  "{\"filter\": \"linear\", \"wrap\": \"repeat\", \"vflip\": \"true\"}"));
        args.push_back("s.json");
    } else {
        write_file(dir + "/s.fs", (naming == Naming::line ? lines : "") + code);
        args.push_back("s.fs");
    }
    const Outcome run = run_without_display(dir, args);
    EXPECT_EQ(run.status, 0) << "by " << name_of(naming) << "\n" << run.err;
    if (run.status != 0) return Image{};
    return read_png(dir + "/out.png");
}

// A volume file of width x height x depth texels of so many channels, bytes (format 0) or
// floats (format 10), each component value(x, y, z, k) (0 to 1).
std::string volume_file(uint32_t width, uint32_t height, uint32_t depth, int channels, bool floats,
                        float (*value)(unsigned, unsigned, unsigned, int)) {
    std::string file("BIN\0", 4);
    for (uint32_t side : {width, height, depth})
        for (int k = 0; k < 4; ++k) file += static_cast<char>(side >> (8 * k) & 255);
    file += static_cast<char>(channels);
    file += '\0';
    file += static_cast<char>(floats ? 10 : 0);
    file += '\0';
    for (unsigned z = 0; z < depth; ++z)
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
                for (int k = 0; k < channels; ++k) {
                    const float v = value(x, y, z, k);
                    if (floats) file.append(reinterpret_cast<const char*>(&v), 4);
                    else file += static_cast<char>(static_cast<int>(v * 255.0f + 0.5f));
                }
    return file;
}

// Each texel of the volumes tells where it is: (x + 4 y + 8 z + 64 k) / 255.
float where(unsigned x, unsigned y, unsigned z, int k) {
    return static_cast<float>(x + 4 * y + 8 * z + 64 * static_cast<unsigned>(k)) / 255.0f;
}

// A Radiance HDR file of width x height (under 8 wide: its texels stored flat, 4 bytes
// each), rows top first: each colour's mantissas over one exponent, exact for the values used
// here (a power of two times a few bits).
std::string hdr_file(int width, int height, const std::vector<std::array<float, 3>>& texels) {
    std::string file = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                       std::to_string(width) + "\n";
    for (const std::array<float, 3>& c : texels) {
        int exponent = 0;
        frexp(std::max(c[0], std::max(c[1], c[2])), &exponent);
        for (float v : c) file += static_cast<char>(static_cast<int>(ldexp(v, 8 - exponent)));
        file += static_cast<char>(exponent + 128);
    }
    return file;
}

// Four flat blocks (top red and green, bottom blue and white) as JPEG of each kind, one in
// each channel, read by an 8 x 2 render, a channel's four blocks in each 2 x 2 pixels, by
// each naming: what the PNG of the blocks holds, the right way up.
TEST(MediaRenders, JpegChannelsDrawAsThePng) {
    const std::string dir = enter_temp_dir();
    ASSERT_EQ(system(("cd '" + dir + "' && convert -size 32x32 xc:white -fill '#ff0000' "
                      "-draw 'rectangle 0,0 15,15' -fill '#00ff00' -draw 'rectangle 16,0 31,15' "
                      "-fill '#0000ff' -draw 'rectangle 0,16 15,31' blocks.png && "
                      "convert blocks.png -quality 95 baseline.jpg && "
                      "convert blocks.png -quality 95 -interlace Plane progressive.jpg && "
                      "convert blocks.png -colorspace Gray -quality 95 grey.jpg && "
                      "cp baseline.jpg jpeg-named.png")
                         .c_str()),
              0);
    // Level 0, so that each pixel reads its own block's centre and no mean of all four.
    const std::string code =
        "void mainImage(out vec4 c, in vec2 p) {\n"
        "  vec2 at = vec2(mod(p.x, 2.0), p.y) / 2.0;\n"
        "  int n = int(p.x) / 2;\n"
        "  c = n == 0 ? textureLod(iChannel0, at, 0.0) : n == 1 ? textureLod(iChannel1, at, 0.0)\n"
        "    : n == 2 ? textureLod(iChannel2, at, 0.0) : textureLod(iChannel3, at, 0.0);\n"
        "}\n";
    const std::vector<std::string> files = {"baseline.jpg", "progressive.jpg", "grey.jpg", "jpeg-named.png"};
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
    // Top left, top right, bottom left, bottom right; the grey one ImageMagick's luma of each.
    const Rgba colours[4] = {red, green, blue, white};
    const Rgba greys[4] = {Rgba{54, 54, 54, 255}, Rgba{182, 182, 182, 255}, Rgba{18, 18, 18, 255}, white};
    for (Naming naming : {Naming::option, Naming::line, Naming::json}) {
        const Image image = render_reading(dir, code, files, naming, "texture", "8x2");
        if (image.width != 8) continue;
        for (int n = 0; n < 4; ++n)
            for (int i = 0; i < 4; ++i) {
                const Rgba got = image.at(2 * n + i % 2, i / 2);
                const Rgba want = files[static_cast<size_t>(n)] == "grey.jpg" ? greys[i] : colours[i];
                EXPECT_TRUE(near_colour(got, want, 10))
                    << files[static_cast<size_t>(n)] << " by " << name_of(naming) << ", block " << i
                    << ": " << got.r << "," << got.g << "," << got.b;
            }
    }
}

// Volumes of 4 x 2 x 8 texels, of bytes and of floats, of one channel and of four, one in
// each channel, each read by texture() at a texel's centre and, one period on, where it
// repeats; iChannelResolution holds its width, height and depth.
TEST(MediaRenders, VolumesAreReadBySampler3D) {
    const std::string dir = enter_temp_dir();
    const std::string code =
        "vec4 read(int n, vec3 at) {\n"
        "  return n == 0 ? texture(iChannel0, at) : n == 1 ? texture(iChannel1, at)\n"
        "    : n == 2 ? texture(iChannel2, at) : texture(iChannel3, at);\n"
        "}\n"
        "void mainImage(out vec4 c, in vec2 p) {\n"
        "  int n = int(p.x) / 3, i = int(p.x) % 3;\n"
        "  vec3 at = vec3(1.5 / 4.0, 1.5 / 2.0, 5.5 / 8.0);\n"
        "  c = i == 0 ? vec4(read(n, at).rgb, 1) : i == 1 ? vec4(read(n, at + 1.0).rgb, 1)\n"
        "    : vec4(iChannelResolution[n] / 8.0, 1);\n"
        "}\n";
    // The texel at (1, 1, 5): 45 in its first component, 64 more in each next.
    const Rgba one{45, 0, 0, 255}, four{45, 109, 173, 255}, size{128, 64, 255, 255};
    struct Case {
        const char* file;
        int channels;
        bool floats;
        Rgba texel;
    } cases[] = {
        {"bytes1.bin", 1, false, one},
        {"bytes4.bin", 4, false, four},
        {"floats1.bin", 1, true, one},
        {"floats4.bin", 4, true, four},
    };
    std::vector<std::string> files;
    for (const Case& c : cases) {
        write_file(dir + "/" + c.file, volume_file(4, 2, 8, c.channels, c.floats, where));
        files.push_back(c.file);
    }
    for (Naming naming : {Naming::option, Naming::line, Naming::json}) {
        const Image image = render_reading(dir, code, files, naming, "volume", "12x1");
        if (image.width != 12) continue;
        for (int n = 0; n < 4; ++n)
            for (int i = 0; i < 3; ++i) {
                const Rgba got = image.at(3 * n + i, 0);
                EXPECT_TRUE(near_colour(got, i < 2 ? cases[n].texel : size, 1))
                    << cases[n].file << " by " << name_of(naming) << ", pixel " << i << ": " << got.r
                    << "," << got.g << "," << got.b;
            }
    }
}

// A 4 x 2 HDR picture of values up to 4 (its top row A A B B, its bottom C C D D) read by
// each way a picture is named, and six faces of up to 3 read as a cube map from a strip: each
// pixel of a render shows a quadrant's texel (or a face's) divided by 4, so values above 1
// reach the image as they were, the right way up.
TEST(MediaRenders, HdrPicturesKeepValuesAboveOne) {
    const std::string dir = enter_temp_dir();
    const std::array<float, 3> a{2, 1, 0.5f}, b{4, 0.25f, 3}, c{0.5f, 2.5f, 1.5f}, d{3.5f, 3.5f, 3.5f};
    write_file(dir + "/p.hdr", hdr_file(4, 2, {a, a, b, b, c, c, d, d}));
    std::vector<std::array<float, 3>> faces;
    for (int i = 0; i < 6; ++i) faces.push_back({0.5f * static_cast<float>(i + 1), 1, 2});
    write_file(dir + "/strip.hdr", hdr_file(6, 1, faces));
    const Rgba quadrants[4] = {{128, 64, 32, 255}, {255, 16, 191, 255}, {32, 159, 96, 255}, {223, 223, 223, 255}};
    // Pixel i reads quadrant i: top left, top right, bottom left, bottom right.
    const std::string at = "vec2(mod(float(i), 2.0) * 0.5 + 0.25, i < 2 ? 0.75 : 0.25)";
    const std::string toy = "void mainImage(out vec4 c, in vec2 p) {\n  int i = int(p.x);\n"
                            "  c = vec4(textureLod(iChannel0, " + at + ", 0.0).rgb / 4.0, 1);\n}\n";
    const std::string own = "  int i = int(gl_FragCoord.x);\n  gl_FragColor = vec4(";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* file;
        std::string text;
    } cases[] = {
        {"--channel", {"--channel", "0=p.hdr"}, "s.fs", toy},
        {"#iChannel0", {}, "s.fs", "#iChannel0 \"file://p.hdr\"\n" + toy},
        {"JSON", {}, "s.json",
         export_reading(toy, "texture", {"p.hdr"}, "{\"filter\": \"linear\", \"wrap\": \"repeat\", \"vflip\": \"true\"}")},
        {"ISF IMPORTED", {}, "s.fs",
         "/*{\"IMPORTED\": {\"pic\": {\"PATH\": \"p.hdr\"}}}*/\nvoid main() {\n" + own +
             "IMG_NORM_PIXEL(pic, " + at + ").rgb / 4.0, 1.0);\n}\n"},
        {"Fragmentarium file[]", {}, "s.fs",
         "#version 120\nuniform sampler2D pic; file[p.hdr]\nvoid main() {\n" + own + "texture2D(pic, " + at +
             ").rgb / 4.0, 1.0);\n}\n"},
        {"a cube strip", {"--channel", "0=cube:strip.hdr"}, "s.fs",
         "void mainImage(out vec4 c, in vec2 p) {\n"
         "  vec3 d[6] = vec3[6](vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, -1, 0), vec3(0, 0, 1),\n"
         "                      vec3(0, 0, -1));\n"
         "  c = vec4(texture(iChannel0, d[int(p.x)]).rgb / 4.0, 1);\n}\n"},
    };
    for (const Case& k : cases) {
        const bool cube = std::string(k.name) == "a cube strip";
        write_file(dir + "/" + k.file, k.text);
        std::vector<std::string> args{"--render", "out.png", "--size", cube ? "6x1" : "4x1"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        args.push_back(k.file);
        const Outcome run = run_without_display(dir, args);
        ASSERT_EQ(run.status, 0) << k.name << "\n" << run.err;
        EXPECT_EQ(run.err.find("warning"), std::string::npos) << k.name << "\n" << run.err;
        const Image image = read_png(dir + "/out.png");
        ASSERT_EQ(image.width, cube ? 6 : 4) << k.name;
        for (int i = 0; i < image.width; ++i) {
            // RGBE keeps 8 bits of the largest component: the values here are exact.
            const Rgba want = cube ? Rgba{static_cast<int>(std::lround((i + 1) * 255.0 / 8.0)), 64, 128, 255}
                                   : quadrants[i];
            const Rgba got = image.at(i, 0);
            EXPECT_TRUE(near_colour(got, want, 2))
                << k.name << ", pixel " << i << ": " << got.r << "," << got.g << "," << got.b;
        }
    }
}

// A file that cannot be had is a usage error on the command line, and a warning and a black
// channel when the shader names it: a volume whose header lies, a JPEG or HDR picture
// claiming a size its file cannot hold, a JSON volume of no file beside the export. So is a
// file of the other kind than the sampler that reads it: a volume for the source's own
// sampler2D, a picture for its own sampler3D or where the export reads a volume.
TEST(MediaRenders, FilesThatCannotBeReadAreSaid) {
    const std::string dir = enter_temp_dir();
    ASSERT_EQ(system(("cd '" + dir + "' && convert -size 16x16 xc:red red.jpg").c_str()), 0);
    std::string jpeg = read_file(dir + "/red.jpg");
    const size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    jpeg[frame + 5] = jpeg[frame + 7] = 0x40;  // 16384 x 16384
    jpeg[frame + 6] = jpeg[frame + 8] = 0;
    write_file(dir + "/huge.jpg", jpeg);
    write_file(dir + "/huge.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 16384 +X 16384\n" + std::string(64, '\x81'));
    write_file(dir + "/short.bin", volume_file(32, 32, 32, 1, false, where).substr(0, 1000));
    write_file(dir + "/good.bin", volume_file(4, 2, 8, 1, false, where));
    const std::string code = "void mainImage(out vec4 c, in vec2 p) { c = vec4(1) - texture(iChannel0, vec2(0.5)); }\n";
    const std::string volume_code =
        "void mainImage(out vec4 c, in vec2 p) { c = vec4(1) - texture(iChannel0, vec3(0.5)); }\n";
    struct Case {
        const char* name;
        std::string file;
        Naming naming;
        const char* ctype;
        std::string code;
        int status;
        std::string err;
    } cases[] = {
        {"a lying volume by --channel", "short.bin", Naming::option, "", volume_code, 2,
         "--channel 0: cannot load 'short.bin' (too small for the 32x32x32 texels it claims (980 "
         "bytes of the 32768 they take))"},
        {"a lying JPEG by --channel", "huge.jpg", Naming::option, "", code, 2,
         "--channel 0: cannot load 'huge.jpg' (too small for the 16384x16384 pixels it claims)"},
        {"a lying HDR picture by --channel", "huge.hdr", Naming::option, "", code, 2,
         "--channel 0: cannot load 'huge.hdr' (too small for the 16384x16384 pixels it claims)"},
        {"a lying volume by #iChannel0", "short.bin", Naming::line, "", volume_code, 0,
         "s.fs:1:1: warning: #iChannel0: cannot load 'short.bin' (too small for the 32x32x32 "
         "texels it claims (980 bytes of the 32768 they take)); the channel is black"},
        {"a lying JPEG in an export", "huge.jpg", Naming::json, "texture", code, 0,
         "s.json[Image]: warning: iChannel0: cannot load 'huge.jpg' (too small for the 16384x16384 pixels it claims); it reads black"},
        {"a volume missing beside an export", "gone.bin", Naming::json, "volume", volume_code, 0,
         "s.json[Image]: warning: iChannel0: cannot load 'gone.bin' (No such file or directory); it reads black"},
        {"a volume by --channel to the source's own sampler2D", "good.bin", Naming::option, "",
         "uniform sampler2D iChannel0;\n" + code, 0,
         "s.fs: warning: 'iChannel0' is a sampler2D, but its file is a volume: it reads black"},
        {"a picture by #iChannel0 to the source's own sampler3D", "red.jpg", Naming::line, "",
         "uniform sampler3D iChannel0;\n" + volume_code, 0,
         "s.fs: warning: 'iChannel0' is a sampler3D, but its file is a picture: it reads black"},
        {"a picture where an export reads a volume", "red.jpg", Naming::json, "volume", volume_code, 0,
         "s.json[Image]: warning: iChannel0: 'red.jpg' is a picture where a volume is read; it reads black"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--render", "out.png", "--size", "2x2"};
        if (c.naming == Naming::option) {
            write_file(dir + "/s.fs", c.code);
            args.insert(args.end(), {"--channel", "0=" + c.file, "s.fs"});
        } else if (c.naming == Naming::line) {
            write_file(dir + "/s.fs", "#iChannel0 \"file://" + c.file + "\"\n" + c.code);
            args.push_back("s.fs");
        } else {
            write_file(dir + "/s.json", export_reading(c.code, c.ctype, {c.file}, "{}"));
            args.push_back("s.json");
        }
        const Outcome run = run_without_display(dir, args);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << "\n" << run.err;
        if (c.status != 0 || run.status != 0) continue;
        // Black read, white drawn.
        const Rgba got = read_png(dir + "/out.png").at(0, 0);
        EXPECT_TRUE(near_colour(got, Rgba{255, 255, 255, 255})) << c.name << ": " << got.r << "," << got.g;
    }
}

}  // namespace
