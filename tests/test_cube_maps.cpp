// Cube maps as channels in renders of the built workbench, run as processes without a display:
// each layout (Shadertoy's six files, a cross, a strip, the VS Code extension's "{}" names) and
// each way of naming it (--channel N=cube:FILE, a JSON export's cubemap input, "#iChannelN"
// with its "CubeMap" type, an ISF IMPORTED cube) gives a samplerCube whose faces lie where GL looks for them, the
// right way up, with the face's size in iChannelResolution.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Outcome = ProcessOutcome;

// Each column of 8 pixels looks one way: +X above and below its middle, then -X, +Y, -Y, +Z,
// -Z; the last shows iChannelResolution[0] in bytes.
const char kLooksAround[] =
    "void mainImage(out vec4 o, in vec2 p) {\n"
    "  vec3 d[7] = vec3[7](vec3(1, 0.5, 0), vec3(1, -0.5, 0), vec3(-1, 0, 0), vec3(0, 1, 0),\n"
    "                      vec3(0, -1, 0), vec3(0, 0, 1), vec3(0, 0, -1));\n"
    "  int i = int(p.x) / 8;\n"
    "  o = i < 7 ? vec4(texture(iChannel0, d[i]).rgb, 1) : vec4(iChannelResolution[0] / 255.0, 1);\n"
    "}\n";

// What each column shows: +X's top half red, its bottom half dark red; the other faces one
// colour each; the size 16 x 16 x 1.
const Rgba kColumns[8] = {{255, 0, 0, 255},   {128, 0, 0, 255},   {0, 255, 0, 255},
                          {0, 0, 255, 255},   {255, 255, 0, 255}, {0, 255, 255, 255},
                          {255, 0, 255, 255}, {16, 16, 1, 255}};

// Makes the six 16 x 16 faces, +X to -Z, as the files names[0] to names[5].
void make_faces(const std::string& dir, const std::vector<std::string>& names) {
    const char* const kSolid[5] = {"lime", "blue", "yellow", "cyan", "magenta"};
    std::string script = "cd '" + dir + "' && convert -size 16x8 xc:red -size 16x8 'xc:rgb(128,0,0)' -append '" +
                         names[0] + "'";
    for (int i = 1; i < 6; ++i)
        script += std::string(" && convert -size 16x16 xc:") + kSolid[i - 1] + " '" + names[i] + "'";
    ASSERT_EQ(system(script.c_str()), 0) << script;
}

TEST(CubeMaps, EachLayoutAndNamingGivesItsFacesTheRightWayUp) {
    const std::string dir = enter_temp_dir();
    make_faces(dir, {"sky.png", "sky_1.png", "sky_2.png", "sky_3.png", "sky_4.png", "sky_5.png"});
    make_faces(dir, {"box_px.png", "box_nx.png", "box_py.png", "box_ny.png", "box_pz.png", "box_nz.png"});
    // A cross (+Y above, -Y below the row -X, +Z, +X, -Z) and a strip, from the same faces.
    ASSERT_EQ(system(("cd '" + dir + "' && convert -size 64x48 xc:black sky.png -geometry +32+16 "
                      "-composite sky_1.png -geometry +0+16 -composite sky_2.png -geometry +16+0 "
                      "-composite sky_3.png -geometry +16+32 -composite sky_4.png -geometry +16+16 "
                      "-composite sky_5.png -geometry +48+16 -composite cross.png && convert sky.png "
                      "sky_1.png sky_2.png sky_3.png sky_4.png sky_5.png +append strip.png")
                         .c_str()),
              0);
    write_file(dir + "/look.fs", kLooksAround);
    write_file(dir + "/lines.fs",
               std::string("#iChannel0 \"file://box_{}.png\"\n#iChannel0::Type \"CubeMap\"\n") + kLooksAround);
    write_file(dir + "/look.json",
               shadertoy_json({{"image", "Image", 0, kLooksAround,
                                "{\"channel\": 0, \"ctype\": \"cubemap\", \"src\": \"/media/a/sky.png\", "
                                "\"sampler\": {\"filter\": \"mipmap\", \"wrap\": \"clamp\"}}"}}));
    // The same looks in the GLSL of ISF's IMPORTED cube (by its six faces and by one cross) and
    // of glslViewer's u_cubeMap (channel 0's).
    auto looks_around = [](const std::string& cube, const std::string& size) {
        return "void main() {\n"
               "  int i = int(gl_FragCoord.x) / 8;\n"
               "  vec3 d = i == 0 ? vec3(1, 0.5, 0) : i == 1 ? vec3(1, -0.5, 0) : i == 2 ? vec3(-1, 0, 0)\n"
               "         : i == 3 ? vec3(0, 1, 0) : i == 4 ? vec3(0, -1, 0) : i == 5 ? vec3(0, 0, 1) : vec3(0, 0, -1);\n"
               "  gl_FragColor = i < 7 ? vec4(textureCube(" + cube + ", d).rgb, 1) : vec4(vec3(" + size +
               ", 1) / 255.0, 1);\n"
               "}\n";
    };
    write_file(dir + "/faces.fs", "/*{\"IMPORTED\": {\"sky\": {\"TYPE\": \"cube\", \"PATH\": [\"box_px.png\", "
                                  "\"box_nx.png\", \"box_py.png\", \"box_ny.png\", \"box_pz.png\", "
                                  "\"box_nz.png\"]}}}*/\n" + looks_around("sky", "IMG_SIZE(sky)"));
    write_file(dir + "/cross.fs", "/*{\"IMPORTED\": [{\"NAME\": \"sky\", \"TYPE\": \"cube\", \"PATH\": "
                                  "\"cross.png\"}]}*/\n" + looks_around("sky", "IMG_SIZE(sky)"));
    write_file(dir + "/viewer.frag", "#ifdef GL_ES\nprecision mediump float;\n#endif\nuniform samplerCube u_cubeMap;\n" +
                                         looks_around("u_cubeMap", "vec2(16.0)"));
    const std::vector<std::vector<std::string>> ways = {
        {"--channel", "0=cube:sky.png", "viewer.frag"},
        {"faces.fs"},
        {"cross.fs"},
        {"--channel", "0=cube:sky.png", "look.fs"},
        {"--channel", "0=cube:cross.png", "look.fs"},
        {"--channel", "0=cube:strip.png", "look.fs"},
        {"--channel", "0=cube:box_{}.png", "look.fs"},
        {"lines.fs"},
        {"look.json"},
        {"--channel", "0=cube:strip.png", "look.json"},  // the command line over the export's
    };
    for (const std::vector<std::string>& way : ways) {
        std::string name;
        for (const std::string& word : way) name += word + " ";
        std::vector<std::string> args{"--render", "out.png", "--size", "64x8"};
        args.insert(args.end(), way.begin(), way.end());
        const Outcome run = run_without_display(dir, args);
        ASSERT_EQ(run.status, 0) << name << run.err;
        EXPECT_EQ(run.err, "") << name;
        const Image image = read_png(dir + "/out.png");
        for (int column = 0; column < 8; ++column)
            EXPECT_TRUE(near_colour(image.at(column * 8 + 4, 4), kColumns[column], 1))
                << name << "column " << column;
    }
}

TEST(CubeMaps, WhatIsNoCubeMapIsSaid) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/look.fs", kLooksAround);
    make_faces(dir, {"odd.png", "odd_1.png", "odd_2.png", "odd_3.png", "odd_4.png", "odd_5.png"});
    ASSERT_EQ(system(("cd '" + dir + "' && convert -size 20x20 xc:red odd_3.png && "
                      "convert -size 30x20 xc:red photo.png")
                         .c_str()),
              0);
    struct Case {
        std::string channel;
        std::string error;  // the first line of stderr
    } cases[] = {
        {"cube:photo.png",
         "orvalis: --channel 0: cannot load 'cube:photo.png' (not a cube map: no photo_1.png to _5 "
         "beside it, and a 30 x 20 picture is neither a cross (4:3) nor a strip (6:1))"},
        {"cube:odd.png",
         "orvalis: --channel 0: cannot load 'cube:odd.png' (face odd_3.png is 20 x 20: the faces "
         "must be squares of one size)"},
        {"cube:none_{}.png",
         "orvalis: --channel 0: cannot load 'cube:none_{}.png' (no six faces for '{}' (e w u d n s, "
         "east west up down north south, px nx py ny pz nz, or posx negx posy negy posz negz))"},
    };
    for (const Case& c : cases) {
        const Outcome run = run_without_display(dir, {"--render", "out.png", "--channel", "0=" + c.channel, "look.fs"});
        EXPECT_EQ(run.status, 2) << c.channel;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.error) << c.channel;
    }
    // Named by a line, it is a warning and a black channel.
    write_file(dir + "/line.fs",
               std::string("#iChannel0 \"file://photo.png\"\n#iChannel0::Type \"CubeMap\"\n") + kLooksAround);
    const Outcome run = run_without_display(dir, {"--render", "out.png", "--size", "64x8", "line.fs"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("line.fs:1:1: warning: #iChannel0: cannot load 'photo.png' (not a cube map"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(near_colour(read_png(dir + "/out.png").at(28, 4), Rgba{0, 0, 0, 255}, 0));
    // glslViewer's cube map, given none: the check says how to give it.
    write_file(dir + "/viewer.frag", "uniform samplerCube u_cubeMap;\nvoid main() { gl_FragColor = "
                                     "textureCube(u_cubeMap, vec3(1.0)); }\n");
    const Outcome check = run_without_display(dir, {"--check", "viewer.frag"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.err, "viewer.frag:1:21: warning: 'u_cubeMap' is sampled but has no image (give one "
                         "with --channel 0=cube:FILE): it is black\n");
}

}  // namespace
