// ISF sources: the header's INPUTS as uniforms with their defaults, the host's names and
// IMG_ forms, PASSES into buffers of their own sizes (inputs among them), what a header asks
// that cannot be given, and the public generators drawn at their defaults.
#include "render/own_uniforms.h"
#include "render/raymarch_pass.h"
#include "render/shader_inputs.h"
#include "render/shader_program.h"
#include "source/isf.h"
#include "source/pass_set.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

using Outcome = ProcessOutcome;

// Renders the source at 8 x 4 with the extra options; the pixel at (x, y).
Rgba render_pixel(const std::string& dir, const std::string& source,
                  const std::vector<std::string>& options, int x, int y, std::string* err) {
    write_file(dir + "/s.fs", source);
    std::vector<std::string> args{"--render", "i.png", "--size", "8x4"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("s.fs");
    const Outcome run = run_without_display(dir, args);
    *err = run.err;
    if (run.status != 0) return Rgba{-1, -1, -1, -1};
    return read_png(dir + "/i.png").at(x, y);
}

TEST(Isf, InputsNamesAndImageFormsReachTheShader) {
    const std::string dir = enter_temp_dir();
    // A 2 x 2 image: top row red and green, bottom row blue and white.
    ASSERT_EQ(system(("convert -size 1x1 xc:red xc:lime +append \\( -size 1x1 xc:blue xc:white "
                      "+append \\) -append '" + dir + "/ch.png'").c_str()), 0);
    const std::string header =
        "/*{\n"
        "  \"ISFVSN\": \"2\",\n"
        "  \"INPUTS\": [\n"
        "    {\"NAME\": \"level\", \"TYPE\": \"float\", \"DEFAULT\": 0.5, \"MIN\": 0, \"MAX\": 2},\n"
        "    {\"NAME\": \"on\", \"TYPE\": \"bool\", \"DEFAULT\": 1},\n"
        "    {\"NAME\": \"mode\", \"TYPE\": \"long\", \"VALUES\": [0, 1, 2], \"LABELS\": [\"a\", \"b\", \"c\"], \"DEFAULT\": 1},\n"
        "    {\"NAME\": \"tint\", \"TYPE\": \"color\", \"DEFAULT\": [1.0, 0.25, 0.0, 1.0]},\n"
        "    {\"NAME\": \"spot\", \"TYPE\": \"point2D\", \"DEFAULT\": [0.75, 0.5]},\n"
        "    {\"NAME\": \"reset\", \"TYPE\": \"event\"},\n"
        "    {\"NAME\": \"picture\", \"TYPE\": \"image\"}\n"
        "  ]\n"
        "}*/\n";
    struct Case {
        const char* name;
        const char* body;
        std::vector<std::string> options;
        Rgba colour;
    } cases[] = {
        {"defaults", "gl_FragColor = vec4(level, on ? 1.0 : 0.0, float(mode) / 2.0, 1.0);", {},
         {128, 255, 128, 255}},
        {"colour, point and event", "gl_FragColor = vec4(tint.g, spot.x, reset ? 1.0 : 0.0, tint.a);", {},
         {64, 191, 0, 255}},
        {"--set", "gl_FragColor = vec4(level, on ? 1.0 : 0.0, float(mode) / 2.0, 1.0);",
         {"--set", "level=0.25", "--set", "on=false", "--set", "mode=2"}, {64, 0, 255, 255}},
        {"host names", "gl_FragColor = vec4(RENDERSIZE.x / 16.0, isf_FragNormCoord.y, "
                       "TIME + float(FRAMEINDEX) + float(PASSINDEX), 1.0);",
         {"--time", "250"}, {128, 159, 64, 255}},
        // IMG_PIXEL by pixel, IMG_NORM_PIXEL by 0-1, IMG_SIZE: the picture's top right, green.
        {"image forms", "gl_FragColor = IMG_PIXEL(picture, vec2(1.5, 1.5)) * 0.5 + "
                        "IMG_NORM_PIXEL(picture, vec2(0.75)) * 0.25 + vec4(0, 0, IMG_SIZE(picture).x / 8.0, 1.0);",
         {"--channel", "0=ch.png"}, {0, 191, 64, 255}},
    };
    for (const Case& c : cases) {
        std::string err;
        const Rgba pixel = render_pixel(dir, header + "void main() { " + c.body + " }\n", c.options, 4, 1, &err);
        EXPECT_TRUE(near_colour(pixel, c.colour)) << c.name << ": " << pixel.r << "," << pixel.g << ","
                                                 << pixel.b << "\n" << err;
    }
    // Without a picture the image input reads black, and --check says which channel feeds it.
    const Outcome check = run_without_display(dir, {"--check", "s.fs"});
    EXPECT_EQ(check.status, 0);
    EXPECT_NE(check.err.find("--channel 0="), std::string::npos) << check.err;
}

TEST(Isf, PassesDrawIntoBuffersOfTheirOwnSize) {
    const std::string dir = enter_temp_dir();
    // Pass 0 draws into a 1 x 1 buffer, pass 1 into one half the image's size that keeps its
    // last frame (a counter), the last pass shows what they hold.
    const std::string source =
        "/*{\n"
        "  \"PASSES\": [\n"
        "    {\"TARGET\": \"dot\", \"WIDTH\": \"1\", \"HEIGHT\": 1, \"FLOAT\": true},\n"
        "    {\"TARGET\": \"wide\", \"WIDTH\": \"$WIDTH/2\", \"HEIGHT\": \"floor($HEIGHT / 2)\", \"PERSISTENT\": true},\n"
        "    {}\n"
        "  ]\n"
        "}*/\n"
        "void main() {\n"
        "  if (PASSINDEX == 0) gl_FragColor = vec4(RENDERSIZE, 0.0, 1.0);\n"
        "  else if (PASSINDEX == 1) gl_FragColor = IMG_THIS_PIXEL(wide) + vec4(0.0, 0.0, 0.125, 0.0);\n"
        "  else gl_FragColor = vec4(IMG_NORM_PIXEL(dot, vec2(0.5)).x * 0.5, IMG_SIZE(wide).x / 8.0,\n"
        "                           IMG_NORM_PIXEL(wide, isf_FragNormCoord).b, 1.0);\n"
        "}\n";
    std::string err;
    // Three frames by the time 34 ms at 60 frames a second: the counter is at 3 / 8.
    const Rgba pixel = render_pixel(dir, source, {"--time", "34"}, 4, 1, &err);
    EXPECT_TRUE(near_colour(pixel, Rgba{128, 128, 96, 255})) << pixel.r << "," << pixel.g << "," << pixel.b
                                                             << "\n" << err;
    // A size that cannot be read is an error at the header.
    write_file(dir + "/bad.fs", "/*{\"PASSES\": [{\"TARGET\": \"b\", \"WIDTH\": \"$WIDE/2\"}, {}]}*/\n"
                                "void main() { gl_FragColor = vec4(1.0); }\n");
    const Outcome bad = run_without_display(dir, {"--check", "bad.fs"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "bad.fs:1:1: error: pass 0: cannot read the size '$WIDE/2': 'WIDE' is no "
                       "number input of the header\n");
}

// A number input's name in WIDTH or HEIGHT is valid ISF (public "Circle Trails.fs" sizes its
// buffer "$trailCount"): the buffer takes the input's value, its default or --set's.
TEST(Isf, AnInputSizesABuffer) {
    const std::string dir = enter_temp_dir();
    const std::string source =
        "/*{\n"
        "  \"INPUTS\": [ {\"NAME\": \"trailCount\", \"TYPE\": \"float\", \"DEFAULT\": 4, \"MIN\": 1, \"MAX\": 8} ],\n"
        "  \"PASSES\": [ {\"TARGET\": \"trails\", \"WIDTH\": \"$trailCount\", \"HEIGHT\": 1}, {} ]\n"
        "}*/\n"
        "void main() {\n"
        "  if (PASSINDEX == 0) gl_FragColor = vec4(RENDERSIZE.x / 8.0, trailCount / 8.0, 0.0, 1.0);\n"
        "  else gl_FragColor = IMG_NORM_PIXEL(trails, vec2(0.5));\n"
        "}\n";
    struct Case {
        std::vector<std::string> options;
        Rgba colour;
    } cases[] = {
        {{}, {128, 128, 0, 255}},
        {{"--set", "trailCount=6"}, {191, 191, 0, 255}},
    };
    for (const Case& c : cases) {
        std::string err;
        const Rgba pixel = render_pixel(dir, source, c.options, 4, 1, &err);
        EXPECT_TRUE(near_colour(pixel, c.colour)) << pixel.r << "," << pixel.g << "\n" << err;
    }
    // An input only the size reads has no uniform: its default sizes the buffer.
    std::string unread = source;
    unread.replace(unread.find("trailCount / 8.0"), 16, "0.0");
    std::string err;
    const Rgba pixel = render_pixel(dir, unread, {}, 4, 1, &err);
    EXPECT_TRUE(near_colour(pixel, Rgba{128, 0, 0, 255})) << pixel.r << "," << pixel.g << "\n" << err;
}

// In the window, a buffer sized by an input follows its control as it moves.
TEST(Isf, ABufferSizedByAnInputFollowsItsControl) {
    open_test_window(64, 64);
    enter_temp_dir();
    record_message_boxes();
    write_file("shader.fs",
               "/*{\n"
               "  \"INPUTS\": [ {\"NAME\": \"trailCount\", \"TYPE\": \"float\", \"DEFAULT\": 4} ],\n"
               "  \"PASSES\": [ {\"TARGET\": \"trails\", \"WIDTH\": \"$trailCount\", \"HEIGHT\": 1}, {} ]\n"
               "}*/\n"
               "void main() {\n"
               "  if (PASSINDEX == 0) gl_FragColor = vec4(RENDERSIZE.x / 8.0, 0.0, 0.0, 1.0);\n"
               "  else gl_FragColor = IMG_NORM_PIXEL(trails, vec2(0.5)) + vec4(0.0, trailCount / 8.0, 0.0, 0.0);\n"
               "}\n");
    build_shader_program();
    ShaderParams params;
    FrameInputs inputs;
    inputs.width = inputs.resolution[0] = 4;
    inputs.height = inputs.resolution[1] = 1;
    glViewport(0, 0, 4, 1);
    for (const char* count : {"4", "6", "2"}) {
        std::string error;
        ASSERT_TRUE(set_own_uniform("trailCount", count, &error)) << error;
        draw_frame(params, inputs, true);
        const int expected = static_cast<int>(std::atof(count) / 8.0 * 255.0 + 0.5);
        EXPECT_TRUE(near_colour(read_pixel(1, 0), Rgba{expected, expected, 0, 255})) << count;
    }
    EXPECT_TRUE(g_recorded_boxes.empty());
}

// A buffer the driver cannot make is named by its own size, not the image's.
TEST(Isf, ABufferTooBigIsNamedByItsOwnSize) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/s.fs", "/*{\"PASSES\": [{\"TARGET\": \"b\", \"WIDTH\": \"$WIDTH*100000\", "
                              "\"HEIGHT\": \"$HEIGHT*100000\", \"FLOAT\": true}, {}]}*/\n"
                              "void main() { gl_FragColor = IMG_THIS_PIXEL(b); }\n");
    const Outcome run = run_without_display(dir, {"--render", "i.png", "--size", "32x18", "s.fs"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("float buffers of 16384x16384"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("32x18"), std::string::npos) << run.err;
}

// What a header asks that cannot be given fails at its place with one line that says what:
// JSON that is none (where the reader stopped), inputs the workbench cannot feed, an image
// IMG_SIZE names that the header does not declare, sizes nested past the limit.
// A long's VALUES are whole numbers: one written as a fraction or beyond int's range is taken
// as its whole part, held to the range, never converted out of it.
TEST(Isf, ChoicesAreWholeNumbersWithinRange) {
    const IsfHeader header = read_isf_header(
        "/*{\"INPUTS\": [{\"NAME\": \"mode\", \"TYPE\": \"long\", "
        "\"VALUES\": [2.7, -1.5, 1e300, -1e300, 4294967296, 7], "
        "\"LABELS\": [\"a\", \"b\", \"c\", \"d\", \"e\", \"f\"]}]}*/\nvoid main(){}\n");
    ASSERT_TRUE(header.readable) << header.error;
    ASSERT_EQ(header.inputs.size(), 1u);
    EXPECT_EQ(header.inputs[0].values,
              (std::vector<int>{2, -1, INT_MAX, INT_MIN, INT_MAX, 7}));
}

TEST(Isf, HeaderProblemsAreNamedAtTheirPlace) {
    const std::string dir = enter_temp_dir();
    const std::string body = "void main() { gl_FragColor = vec4(1.0); }\n";
    const std::string minus = std::string(100000, '-') + "1";
    const std::string brackets = std::string(100000, '(') + "1" + std::string(100000, ')');
    struct Case {
        const char* name;
        std::string source;
        std::string err;  // the first line
    } cases[] = {
        {"trailing comma", "\n/*{ \"INPUTS\": [ {\"NAME\": \"a\", } ] }*/\n" + body,
         "s.fs:2:31: error: #error the ISF header is not valid JSON: syntax error while parsing "
         "object key - unexpected '}'; expected string literal"},
        {"comment", "/*{\n  \"INPUTS\": [] // none\n}*/\n" + body,
         "s.fs:2:16: error: #error the ISF header is not valid JSON: syntax error while parsing "
         "object - invalid literal; last read: '\"INPUTS\": [] /'; expected '}'"},
        {"imported cube of one face", "/*{\"IMPORTED\": {\"sky\": {\"TYPE\": \"cube\", \"PATH\": [\"a.png\"]}}}*/\n"
                          "void main() { gl_FragColor = vec4(1.0); }\n",
         "s.fs:1:18: error: #error IMPORTED cube 'sky' names 1 faces: a cube has six"},
        {"IMG_SIZE of no image", "/*{}*/\nvoid main() { gl_FragColor = vec4(IMG_SIZE(cursorImage), 0.0, 1.0); }\n",
         "s.fs:2:35: error: `cursorImage' undeclared (IMG_SIZE takes an image input or a TARGET of "
         "the ISF header)"},
        {"signs", "/*{\"PASSES\": [{\"TARGET\": \"b\", \"WIDTH\": \"" + minus + "\"}, {}]}*/\n" + body,
         "s.fs:1:1: error: pass 0: the size nests deeper than 100 levels"},
        {"parentheses", "/*{\"PASSES\": [{\"TARGET\": \"b\", \"HEIGHT\": \"" + brackets + "\"}, {}]}*/\n" + body,
         "s.fs:1:1: error: pass 0: the size nests deeper than 100 levels"},
    };
    for (const Case& c : cases) {
        write_file(dir + "/s.fs", c.source);
        const Outcome check = run_without_display(dir, {"--check", "s.fs"});
        EXPECT_EQ(check.status, 1) << c.name;
        EXPECT_EQ(check.err.substr(0, check.err.find('\n')), c.err) << c.name;
    }
    // A size nested just within the limit is read.
    write_file(dir + "/s.fs", "/*{\"PASSES\": [{\"TARGET\": \"b\", \"WIDTH\": \"" + std::string(99, '(') +
                              "2" + std::string(99, ')') + "\"}, {}]}*/\n" + body);
    const Outcome deep = run_without_display(dir, {"--check", "s.fs"});
    EXPECT_EQ(deep.status, 0) << deep.err;
}

// IMPORTED images read their files beside the source, the right way up, in either form of
// the list, after the image inputs' channels; a missing one is said and reads black.
TEST(Isf, ImportedImagesReadTheirFiles) {
    const std::string dir = enter_temp_dir();
    // Red above, blue below.
    ASSERT_EQ(system(("cd '" + dir + "' && convert -size 4x2 xc:red -size 4x2 xc:blue -append "
                      "two.png").c_str()),
              0);
    const std::string body =
        "void main() { gl_FragColor = vec4(IMG_NORM_PIXEL(tex, isf_FragNormCoord).rgb, 1.0) + "
        "vec4(IMG_SIZE(tex).y / 255.0, 0.0, 0.0, 0.0) * step(0.9, isf_FragNormCoord.x); }\n";
    struct Case {
        const char* name;
        std::string header;
    } cases[] = {
        {"object", "/*{\"IMPORTED\": {\"tex\": {\"PATH\": \"two.png\"}}}*/\n"},
        {"list", "/*{\"IMPORTED\": [{\"NAME\": \"tex\", \"PATH\": \"two.png\"}]}*/\n"},
        {"after an input", "/*{\"INPUTS\": [{\"NAME\": \"other\", \"TYPE\": \"image\"}], "
                           "\"IMPORTED\": {\"tex\": {\"PATH\": \"two.png\"}}}*/\n"},
    };
    for (const Case& c : cases) {
        write_file(dir + "/s.fs", c.header + body);
        const Outcome run = run_without_display(dir, {"--render", "out.png", "--size", "20x20", "s.fs"});
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.name;
        const Image image = read_png(dir + "/out.png");
        EXPECT_TRUE(near_colour(image.at(5, 2), Rgba{255, 0, 0, 255}, 0)) << c.name;
        EXPECT_TRUE(near_colour(image.at(5, 17), Rgba{0, 0, 255, 255}, 0)) << c.name;
        EXPECT_EQ(image.at(19, 17).r, 4) << c.name << ": IMG_SIZE";
    }
    write_file(dir + "/s.fs", "/*{\"IMPORTED\": {\"tex\": {\"PATH\": \"gone.png\"}}}*/\n" + body);
    const Outcome run = run_without_display(dir, {"--render", "out.png", "--size", "20x20", "s.fs"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "s.fs: warning: IMPORTED 'tex': cannot load 'gone.png' (No such file or directory); "
                       "it reads black\n");
    EXPECT_TRUE(near_colour(read_png(dir + "/out.png").at(5, 2), Rgba{0, 0, 0, 255}, 0));
}

// A vertex shader beside the source ("s.vs") is linked instead of the workbench's: its
// varying, set from isf_FragNormCoord after isf_vertShaderInit(), reaches the fragment
// shader, the inputs reach both, and a mistake in it is named in it.
TEST(Isf, AVertexShaderBesideTheSourceFeedsItsVarying) {
    const std::string dir = enter_temp_dir();
    const std::string header =
        "/*{\"INPUTS\": [{\"NAME\": \"shift\", \"TYPE\": \"float\", \"DEFAULT\": 0.25}]}*/\n"
        "#if __VERSION__ <= 120\nvarying vec2 moved;\n#else\nin vec2 moved;\n#endif\n"
        "void main() { gl_FragColor = vec4(moved.x, isf_FragNormCoord.y, shift, 1.0); }\n";
    write_file(dir + "/s.vs",
               "#if __VERSION__ <= 120\nvarying vec2 moved;\n#else\nout vec2 moved;\n#endif\n"
               "void main() {\n  vv_vertShaderInit();  // ISF 1's name\n"
               "  moved = isf_FragNormCoord * 0.5 + vec2(shift, 0.0);\n}\n");
    std::string err;
    // Pixel (4, 1) of 8 x 4: x 0.5625 moved to 0.53125; y 0.625 from the top's 0.875 down.
    const Rgba pixel = render_pixel(dir, header, {}, 4, 1, &err);
    EXPECT_TRUE(near_colour(pixel, Rgba{135, 159, 64, 255})) << pixel.r << "," << pixel.g << ","
                                                             << pixel.b << "\n" << err;
    // The vertex shader sees --set's value as the fragment shader does.
    const Rgba set = render_pixel(dir, header, {"--set", "shift=0.5"}, 4, 1, &err);
    EXPECT_TRUE(near_colour(set, Rgba{199, 159, 128, 255})) << set.r << "," << set.g << "," << set.b;
    write_file(dir + "/s.vs", "varying vec2 moved;\nvoid main() {\n  isf_vertShaderInit();\n  moved = nothing;\n}\n");
    const Outcome broken = run_without_display(dir, {"--check", "s.fs"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err.substr(0, broken.err.find('\n')), "s.vs:4:11: error: `nothing' undeclared")
        << broken.err;
    // Without it the varying is named, at its declaration, as one nothing writes. (Not under
    // wine: there the host's Mesa reads the host's environment, so --check cannot turn its
    // shader cache off, and a link it has cached comes back without its warning.)
    remove((dir + "/s.vs").c_str());
    const Outcome alone = run_without_display(dir, {"--check", "s.fs"});
    EXPECT_EQ(alone.status, 0) << alone.err;
    if (!under_wine()) {
        EXPECT_NE(alone.err.find("s.fs:3:14: warning: fragment shader varying moved not written"),
                  std::string::npos) << alone.err;
    }
}

// PERSISTENT keeps a buffer from frame to frame, else it starts each frame at zero; FLOAT
// holds any value, else 8 bits a channel from 0 to 1. ISF 1's PERSISTENT_BUFFERS say both.
TEST(Isf, BuffersPersistAndHoldFloatsAsTheHeaderSays) {
    const std::string dir = enter_temp_dir();
    struct Case {
        const char* name;
        const char* flags;
        Rgba colour;
        const char* header = "";  // more of the header
    } cases[] = {
        // Three frames by 34 ms: a kept counter at 3/8; one started anew at 1/8. A float holds
        // 2.0 (read back as 2.0 / 4); 8 bits hold 1.0 (read back as 0.25).
        {"persistent float", "\"PERSISTENT\": true, \"FLOAT\": true", {96, 128, 255, 255}},
        {"persistent", "\"PERSISTENT\": true", {96, 64, 255, 255}},
        {"float", "\"FLOAT\": true", {32, 128, 255, 255}},
        {"neither", "\"PERSISTENT\": false", {32, 64, 255, 255}},
        {"ISF 1's list", "\"WIDTH\": 8", {96, 64, 255, 255}, "\"PERSISTENT_BUFFERS\": [\"acc\"], "},
        {"ISF 1's object", "\"WIDTH\": 8", {96, 128, 255, 255},
         "\"PERSISTENT_BUFFERS\": {\"acc\": {\"FLOAT\": true}}, "},
    };
    for (const Case& c : cases) {
        const std::string source =
            std::string("/*{") + c.header + "\"PASSES\": [{\"TARGET\": \"acc\", " + c.flags + "}, {}]}*/\n"
            "void main() {\n"
            "  if (PASSINDEX == 0) gl_FragColor = vec4(IMG_THIS_PIXEL(acc).r + 0.125, 2.0, 0.0, 1.0);\n"
            "  else gl_FragColor = vec4(IMG_THIS_PIXEL(acc).r, IMG_THIS_PIXEL(acc).g / 4.0, 1.0, 1.0);\n"
            "}\n";
        std::string err;
        const Rgba pixel = render_pixel(dir, source, {"--time", "34"}, 4, 1, &err);
        EXPECT_TRUE(near_colour(pixel, c.colour)) << c.name << ": " << pixel.r << "," << pixel.g << ","
                                                  << pixel.b << "\n" << err;
    }
}

// Any number of buffers up to the bound: seven chained, each of its own size, the last read
// by IMG_SIZE and IMG_THIS_PIXEL; one more than the bound is refused at the header.
TEST(Isf, ManyBuffersChainAndTheirBoundIsSaid) {
    const std::string dir = enter_temp_dir();
    std::string passes, body = "void main() {\n  vec4 c = vec4(0.0);\n";
    for (int b = 0; b < 7; ++b) {
        const std::string name = "b" + std::to_string(b);
        passes += "{\"TARGET\": \"" + name + "\", \"WIDTH\": \"" + std::to_string(b + 1) + "\", \"HEIGHT\": 1, \"FLOAT\": true}, ";
        body += "  if (PASSINDEX == " + std::to_string(b) + ") c = " +
                (b == 0 ? std::string("vec4(0.0)") : "IMG_NORM_PIXEL(b" + std::to_string(b - 1) + ", vec2(0.5))") +
                " + vec4(0.0625, 0.0, 0.0, 1.0);\n";
    }
    body += "  if (PASSINDEX == 7) c = vec4(IMG_THIS_PIXEL(b6).r, IMG_SIZE(b6).x / 8.0, IMG_SIZE(b4).x / 8.0, 1.0);\n"
            "  gl_FragColor = c;\n}\n";
    std::string err;
    const Rgba pixel = render_pixel(dir, "/*{\"PASSES\": [" + passes + "{}]}*/\n" + body, {}, 4, 1, &err);
    EXPECT_TRUE(near_colour(pixel, Rgba{112, 223, 159, 255})) << pixel.r << "," << pixel.g << ","
                                                              << pixel.b << "\n" << err;
    std::string many;
    for (int b = 0; b <= kMaxSetBuffers; ++b) many += "{\"TARGET\": \"t" + std::to_string(b) + "\"}, ";
    write_file(dir + "/many.fs", "/*{\"PASSES\": [" + many + "{}]}*/\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    const Outcome refused = run_without_display(dir, {"--check", "many.fs"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "many.fs:1:1: error: the PASSES draw into 17 buffers: the workbench gives at most 16\n");
}

// ISF code is compiled at the GLSL version its hosts build it at: int converts to float,
// GLSL 1.30's functions and operators are there, and a 1.30 keyword used as a name still
// builds (at 1.20). Uniforms of the host that the code declares again build too.
TEST(Isf, CodeBuildsAsIsfHostsCompileIt) {
    const std::string dir = enter_temp_dir();
    struct Case {
        const char* name;
        const char* code;
        const char* header = "{}";
    } cases[] = {
        {"int as float", "float f() { float x = 1; return x * 2 + mod(3.0, 2); }"},
        {"the host's uniforms declared again",
         "uniform float TIME;\nuniform vec2 RENDERSIZE;\nuniform sampler2D inputImage;\nuniform float level;\n"
         "float f() { return TIME + RENDERSIZE.x + level + IMG_THIS_PIXEL(inputImage).r; }",
         "{\"INPUTS\": [{\"NAME\": \"inputImage\", \"TYPE\": \"image\"}, "
         "{\"NAME\": \"level\", \"TYPE\": \"float\"}]}"},
        {"array constructor", "float f() { float a[2] = float[2](1.0, 2.0); return a[1]; }"},
        {"1.30 functions", "float f() { int i = 7 % 3; return round(1.4) + trunc(1.5) + float(i / 2); }"},
        {"lod in a fragment shader", "uniform sampler2D s; float f() { return texture2DLod(s, vec2(0.5), 0.0).x; }"},
        {"a keyword of 1.30 as a name", "float f() { float smooth = 1.0; return smooth; }"},
    };
    for (const Case& c : cases) {
        write_file(dir + "/s.fs", std::string("/*") + c.header + "*/\n" + c.code +
                                      "\nvoid main() { gl_FragColor = vec4(f(), 0.0, 0.0, 1.0); }\n");
        const Outcome check = run_without_display(dir, {"--check", "s.fs"});
        EXPECT_EQ(check.status, 0) << c.name << ": " << check.err;
        EXPECT_EQ(check.err.find("error"), std::string::npos) << c.name << ": " << check.err;
    }
    EXPECT_EQ(isf_glsl_version("float smooth = 1.0;"), 120);
    EXPECT_EQ(isf_glsl_version("flat in vec2 p; uint u = uint(3);"), 130);
}

// Every public ISF file of the fixtures builds and draws what its maths says, at 32 x 18 with
// a picture (red across, green down) as its image input: a filter that leaves the picture as
// it is shows it, Color Invert its negative, Rotate by half a turn the picture upside down,
// Vertex Manipulator with its corners at the image's (its .vs moves them by pixels) the
// picture; the others draw an image that is not one flat colour. FFT Spectrogram hears
// silence in a render and is only built and drawn.
TEST(Isf, PublicFilesBuildAndDrawTheirImages) {
    const std::string fixtures = std::string(ORVALIS_SOURCE_DIR) + "/tests/fixtures/isf/vidvox/";
    const std::string dir = enter_temp_dir();
    ASSERT_EQ(system(("convert -size 32x18 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B "
                      "-fx 0.5 +channel '" + dir + "/pic.png'").c_str()), 0);
    const Image pic = read_png(dir + "/pic.png");
    enum class Expect { varies, picture, negative, upside_down, drawn };
    struct Case {
        const char* file;
        std::vector<std::string> options;
        Expect expect;
    } cases[] = {
        {"Bloom.fs", {}, Expect::varies},
        {"Color Invert.fs", {}, Expect::negative},
        {"Cursor.fs", {}, Expect::varies},
        {"Dilate.fs", {}, Expect::varies},
        {"Etch-a-Sketch.fs", {"--time", "200"}, Expect::varies},
        {"FFT Spectrogram.fs", {}, Expect::drawn},
        {"Fade.fs", {}, Expect::varies},
        {"Freeze Frame.fs", {}, Expect::picture},
        {"Grid Warp.fs", {}, Expect::varies},
        {"Kaleidoscope.fs", {}, Expect::varies},
        {"Key Frame Artifacts.fs", {"--time", "100"}, Expect::varies},
        {"Life.fs", {"--time", "100"}, Expect::varies},
        {"Linear Gradient.fs", {}, Expect::varies},
        {"Long Exposure.fs", {"--time", "100"}, Expect::varies},
        {"Night Vision.fs", {}, Expect::varies},
        {"Pixellate.fs", {}, Expect::varies},
        {"Rotate.fs", {}, Expect::picture},
        {"Rotate.fs", {"--set", "angle=0.5"}, Expect::upside_down},
        {"Soft Blur.fs", {}, Expect::varies},
        {"Vertex Manipulator.fs",
         {"--set", "topleft=0,18", "--set", "topright=32,18", "--set", "bottomright=32,0"},
         Expect::picture},
        {"Waveform Displace.fs", {}, Expect::varies},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--render", "out.png", "--size", "32x18", "--channel", "0=pic.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(fixtures + c.file);
        const Outcome run = run_without_display(dir, args);
        ASSERT_EQ(run.status, 0) << c.file << ": " << run.err;
        const Image out = read_png(dir + "/out.png");
        ASSERT_EQ(out.width, 32) << c.file;
        int colours = 0, off = 0;
        const Rgba first = out.at(0, 0);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                const Rgba p = out.at(x, y), q = pic.at(x, y), r = pic.at(31 - x, 17 - y);
                colours += !near_colour(p, first, 8);
                if (c.expect == Expect::picture) off += !near_colour(p, q, 10);
                if (c.expect == Expect::negative) off += !near_colour(p, Rgba{255 - q.r, 255 - q.g, 255 - q.b, 255}, 2);
                if (c.expect == Expect::upside_down) off += !near_colour(p, r, 12);
            }
        if (c.expect != Expect::drawn) {
            EXPECT_GT(colours, 0) << c.file << " draws one flat colour";
        }
        // Rotation and the vertex shader's corners resample the picture: an edge pixel may differ.
        EXPECT_LE(off, out.width * 2) << c.file << " " << (c.options.empty() ? "" : c.options.back());
    }
}

// Public generators at their defaults: Basic Shape's white triangle on black; Doodler's pen
// (blue) walking from the middle through its two buffers.
TEST(Isf, PublicGeneratorsDrawAtTheirDefaults) {
    const std::string fixtures = std::string(ORVALIS_SOURCE_DIR) + "/tests/fixtures/isf/";
    const std::string dir = enter_temp_dir();
    Outcome run = run_without_display(dir, {"--render", "shape.png", "--size", "64x36",
                                            fixtures + "basic-shape/Basic_Shape.fs"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Image shape = read_png(dir + "/shape.png");
    EXPECT_TRUE(near_colour(shape.at(32, 20), Rgba{255, 255, 255, 255}));
    EXPECT_TRUE(near_colour(shape.at(2, 2), Rgba{0, 0, 0, 255}));
    run = run_without_display(dir, {"--render", "pen.png", "--size", "64x36", "--time", "1000",
                                    fixtures + "doodler/Doodler.fs"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Image pen = read_png(dir + "/pen.png");
    int blue = 0;
    for (int y = 0; y < pen.height; ++y)
        for (int x = 0; x < pen.width; ++x) blue += near_colour(pen.at(x, y), Rgba{0, 0, 255, 255});
    EXPECT_GT(blue, 0);
    EXPECT_LT(blue, pen.width * pen.height / 4);
}

}  // namespace
