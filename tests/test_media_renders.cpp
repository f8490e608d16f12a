// Channels of JPEG pictures and of volumes in renders of the built workbench, run as processes
// without a display: each way of naming a channel's file (--channel, "#iChannelN" lines, a
// JSON export's inputs) draws what the file holds, the right way up, and a volume is read by
// a sampler3D with its size in iChannelResolution. Files that cannot be read are said.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using Outcome = ProcessOutcome;

// A JSON string of text.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    return out + "\"";
}

// A Shadertoy export of one image pass with code, reading channel 0 of the kind (ctype) from
// a file of that name on Shadertoy's server, with the sampler given.
std::string export_reading(const std::string& code, const char* ctype, const std::string& name,
                           const char* sampler) {
    return std::string("{\"Shader\": {\"info\": {\"id\": \"test\"}, \"renderpass\": [{\"type\": \"image\", "
                       "\"name\": \"Image\", \"code\": ") +
           quoted(code) + ", \"inputs\": [{\"channel\": 0, \"ctype\": \"" + ctype +
           "\", \"src\": \"/media/a/" + name + "\", \"sampler\": " + sampler +
           "}], \"outputs\": []}]}}";
}

// The ways a render is told channel 0's file: the shader file to render and the arguments
// before it.
enum class Naming { option, line, json };
const char* name_of(Naming naming) {
    return naming == Naming::option ? "--channel" : naming == Naming::line ? "#iChannel0" : "JSON";
}

// Writes the shader for code reading channel 0 from file, named as naming says, and renders
// it at size: the image, or an empty one after a failed test.
Image render_reading(const std::string& dir, const std::string& code, const std::string& file,
                     Naming naming, const char* ctype, const char* size) {
    std::vector<std::string> args{"--render", "out.png", "--size", size};
    if (naming == Naming::option) {
        write_file(dir + "/s.fs", code);
        args.insert(args.end(), {"--channel", "0=" + file, "s.fs"});
    } else if (naming == Naming::line) {
        write_file(dir + "/s.fs", "#iChannel0 \"file://" + file + "\"\n" + code);
        args.push_back("s.fs");
    } else {
        write_file(dir + "/s.json",
                   export_reading(code, ctype, file,
                                  "{\"filter\": \"linear\", \"wrap\": \"repeat\", \"vflip\": \"true\"}"));
        args.push_back("s.json");
    }
    const Outcome run = run_without_display(dir, args);
    EXPECT_EQ(run.status, 0) << file << " by " << name_of(naming) << "\n" << run.err;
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

// Four flat blocks (top red and green, bottom blue and white) read by a 2 x 2 render, one
// block a pixel, as PNG and as JPEG of each kind, by each naming: the same picture the right
// way up.
TEST(MediaRenders, JpegChannelsDrawAsThePng) {
    const std::string dir = enter_temp_dir();
    ASSERT_EQ(system(("cd '" + dir + "' && convert -size 32x32 xc:white -fill '#ff0000' "
                      "-draw 'rectangle 0,0 15,15' -fill '#00ff00' -draw 'rectangle 16,0 31,15' "
                      "-fill '#0000ff' -draw 'rectangle 0,16 15,31' blocks.png && "
                      "convert blocks.png -quality 95 baseline.jpg && "
                      "convert blocks.png -quality 95 -interlace Plane progressive.jpg && "
                      "convert blocks.png -colorspace Gray -quality 95 grey.jpg && "
                      "cp progressive.jpg jpeg-named.png")
                         .c_str()),
              0);
    // Level 0, so that each pixel reads its own block's centre and no mean of all four.
    const std::string code =
        "void mainImage(out vec4 c, in vec2 p) { c = textureLod(iChannel0, p / iResolution.xy, 0.0); }\n";
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
    struct Case {
        const char* file;
        Rgba top_left, top_right, bottom_left, bottom_right;
    } cases[] = {
        {"blocks.png", red, green, blue, white},
        {"baseline.jpg", red, green, blue, white},
        {"progressive.jpg", red, green, blue, white},
        {"jpeg-named.png", red, green, blue, white},
        // ImageMagick's grey of each: its luma of red, green and blue.
        {"grey.jpg", Rgba{54, 54, 54, 255}, Rgba{182, 182, 182, 255}, Rgba{18, 18, 18, 255}, white},
    };
    for (const Case& c : cases)
        for (Naming naming : {Naming::option, Naming::line, Naming::json}) {
            const Image image = render_reading(dir, code, c.file, naming, "texture", "2x2");
            if (image.width != 2) continue;
            const std::string where = std::string(c.file) + " by " + name_of(naming);
            const Rgba got[4] = {image.at(0, 0), image.at(1, 0), image.at(0, 1), image.at(1, 1)};
            const Rgba want[4] = {c.top_left, c.top_right, c.bottom_left, c.bottom_right};
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(near_colour(got[i], want[i], 10))
                    << where << ", pixel " << i << ": " << got[i].r << "," << got[i].g << "," << got[i].b;
        }
}

// A volume of 4 x 2 x 8 texels, of bytes and of floats, of one channel and of four, read by
// texture() at a texel's centre and, one period on, where it repeats; iChannelResolution
// holds its width, height and depth.
TEST(MediaRenders, VolumesAreReadBySampler3D) {
    const std::string dir = enter_temp_dir();
    const std::string code =
        "void mainImage(out vec4 c, in vec2 p) {\n"
        "  vec3 at = vec3(1.5 / 4.0, 1.5 / 2.0, 5.5 / 8.0);\n"
        "  vec4 texel = p.x < 1.0 ? texture(iChannel0, at) : texture(iChannel0, at + 1.0);\n"
        "  c = p.x < 2.0 ? vec4(texel.rgb, 1) : vec4(iChannelResolution[0] / 8.0, 1);\n"
        "}\n";
    // The texel at (1, 1, 5): 45 in its first component, 64 more in each next.
    const Rgba one{45, 0, 0, 255}, four{45, 109, 173, 255}, size{128, 64, 255, 255};
    struct Case {
        const char* name;
        int channels;
        bool floats;
        Rgba texel;
    } cases[] = {
        {"bytes, one channel", 1, false, one},
        {"bytes, four channels", 4, false, four},
        {"floats, one channel", 1, true, one},
        {"floats, four channels", 4, true, four},
    };
    for (const Case& c : cases) {
        write_file(dir + "/noise.bin", volume_file(4, 2, 8, c.channels, c.floats, where));
        for (Naming naming : {Naming::option, Naming::line, Naming::json}) {
            const Image image = render_reading(dir, code, "noise.bin", naming, "volume", "3x1");
            if (image.width != 3) continue;
            const std::string name = std::string(c.name) + " by " + name_of(naming);
            for (int x = 0; x < 3; ++x) {
                const Rgba got = image.at(x, 0);
                EXPECT_TRUE(near_colour(got, x < 2 ? c.texel : size, 1))
                    << name << ", pixel " << x << ": " << got.r << "," << got.g << "," << got.b;
            }
        }
    }
}

// A file that cannot be had is a usage error on the command line, and a warning and a black
// channel when the shader names it: a volume whose header lies, a JPEG claiming a size its
// file cannot hold, a JSON volume of no file beside the export, a picture where the export
// reads a volume.
TEST(MediaRenders, FilesThatCannotBeReadAreSaid) {
    const std::string dir = enter_temp_dir();
    ASSERT_EQ(system(("cd '" + dir + "' && convert -size 16x16 xc:red red.jpg").c_str()), 0);
    std::string jpeg = read_file(dir + "/red.jpg");
    const size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    jpeg[frame + 5] = jpeg[frame + 7] = 0x40;  // 16384 x 16384
    jpeg[frame + 6] = jpeg[frame + 8] = 0;
    write_file(dir + "/huge.jpg", jpeg);
    write_file(dir + "/short.bin", volume_file(32, 32, 32, 1, false, where).substr(0, 1000));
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
        {"a lying volume by #iChannel0", "short.bin", Naming::line, "", volume_code, 0,
         "s.fs:1:1: warning: #iChannel0: cannot load 'short.bin' (too small for the 32x32x32 "
         "texels it claims (980 bytes of the 32768 they take)); the channel is black"},
        {"a lying JPEG in an export", "huge.jpg", Naming::json, "texture", code, 0,
         "s.json[Image]: warning: iChannel0: cannot load 'huge.jpg' (too small for the 16384x16384 pixels it claims); it reads black"},
        {"a volume missing beside an export", "gone.bin", Naming::json, "volume", volume_code, 0,
         "s.json[Image]: warning: iChannel0: cannot load 'gone.bin' (No such file or directory); it reads black"},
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
            write_file(dir + "/s.json", export_reading(c.code, c.ctype, c.file, "{}"));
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
