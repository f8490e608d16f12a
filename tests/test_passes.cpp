// Shaders of several passes and files, run as processes without a display: feedback, pass
// order, filters and wraps, includes, each form's reader fed broken input, and real public
// shaders of each form (tests/fixtures, with their licences).
#include "source/preprocessor_conditions.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using Outcome = ProcessOutcome;

// An input of a buffer pass: channel, buffer id, filter and wrap.
std::string buffer_input(int channel, int id, const char* filter = "linear",
                         const char* wrap = "clamp") {
    // Returns one JSON object without a trailing comma, so a pass with two inputs joins two
    // results with "," itself. The strings go in unescaped: filter and wrap must not hold quotes
    // or backslashes. vflip is the same for every input made here.
    return "{\"channel\": " + std::to_string(channel) + ", \"ctype\": \"buffer\", \"id\": " +
           std::to_string(id) + ", \"sampler\": {\"filter\": \"" + filter + "\", \"wrap\": \"" +
           wrap + "\", \"vflip\": \"true\"}}";
}

// The buffer reads itself, so its value at frame N depends on all frames before it. The test asks
// for the state in two ways: as a single picture at a given time, and as a sequence that starts
// after frame 0. Both must run the earlier frames without writing them out.
TEST(Passes, AFeedbackCounterReadsNAtFrameN) {
    const std::string dir = enter_temp_dir();
    // Buffer A adds 1 to what it held; the image shows the count as red, in 255ths.
    write_file(dir + "/count.json",
               shadertoy_json({{"buffer", "Buffer A", 257,
                                "void mainImage(out vec4 o, in vec2 p) {\n"
                                "  o = texelFetch(iChannel0, ivec2(p), 0) + vec4(1.0);\n}\n",
                                buffer_input(0, 257)},
                               {"image", "Image", 0,
                                "void mainImage(out vec4 o, in vec2 p) {\n"
                                "  o = vec4(texelFetch(iChannel0, ivec2(p), 0).x / 255.0, 0, 0, 1);\n}\n",
                                buffer_input(0, 257)}}));
    // Frames 0 to 10 at 10 a second reach t = 1000: eleven additions.
    Outcome run = run_without_display(dir, {"--render", "one.png", "--time", "1000", "--fps", "10",
                                    "--size", "8x8", "count.json"});
    // An ASSERT ends the test here on failure, so read_png is not asked for a picture that a
    // failed run did not write. The run's error output is printed along with the failure.
    ASSERT_EQ(run.status, 0) << run.err;
    // The image pass runs after Buffer A in the same frame, so it already sees that frame's
    // addition. A count of 11 is written as 11 / 255, which an 8-bit channel gives back as exactly
    // 11.
    EXPECT_EQ(read_png(dir + "/one.png").at(3, 3).r, 11);
    // A sequence carries the state from frame to frame, and a part of it is as in the whole.
    run = run_without_display(dir, {"--render", "f-%02d.png", "--frames", "3", "--first-frame", "4",
                            "--size", "8x8", "count.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Frames 4, 5 and 6 must show 5, 6 and 7. A sequence that began its count at its first written
    // frame would show 1, 2 and 3. The "f-0" prefix matches %02d only while the frame number has
    // one digit.
    for (int frame = 4; frame < 7; ++frame)
        EXPECT_EQ(read_png(dir + "/f-0" + std::to_string(frame) + ".png").at(0, 0).r, frame + 1)
            << "frame " << frame;
}

// One shader is written in five source forms and each must give the same pixel, so a difference
// points at the reader of that form and not at the drawing. Red checks that the buffer's state is
// kept, green that the buffer's size is passed on.
TEST(Passes, EveryFormRunsTheSameCounter) {
    // Each form as people keep it, counting frames in a buffer that reads itself; the image
    // shows the count as red and the buffer's width (iChannelResolution, u_resolution) as
    // green. Frames 0 to 4 at 10 a second reach t = 400: five additions.
    const std::string buffer_code =
        "void mainImage(out vec4 o, in vec2 p) {\n"
        "  o = texelFetch(iChannel0, ivec2(p), 0) + vec4(1.0);\n}\n";
    // Dividing the width by 255 makes it readable as a byte: a buffer 8 pixels wide gives green 8.
    const std::string image_code =
        "void mainImage(out vec4 o, in vec2 p) {\n"
        "  o = vec4(texelFetch(iChannel0, ivec2(p), 0).x / 255.0, iChannelResolution[0].x / 255.0, 0, 1);\n}\n";
    // Builds the pass list by hand, without the "Shader" wrapper. The id is pasted in as raw JSON,
    // so the caller passes 257 as a bare number or "4dXGR8" with its own quotes. The same id must
    // stand in the buffer's output and in both inputs, since that is what ties the reads to the
    // buffer. The code is on one line because a raw line break is not allowed inside a JSON
    // string.
    auto list = [&](const std::string& id) {
        return "[{\"type\": \"buffer\", \"name\": \"Buffer A\", \"code\": \"" +
               std::string("void mainImage(out vec4 o, in vec2 p) { o = texelFetch(iChannel0, ivec2(p), 0) + vec4(1.0); }") +
               "\", \"inputs\": [{\"channel\": 0, \"ctype\": \"buffer\", \"id\": " + id +
               "}], \"outputs\": [{\"id\": " + id + ", \"channel\": 0}]}, {\"type\": \"image\", "
               "\"name\": \"Image\", \"code\": \"void mainImage(out vec4 o, in vec2 p) { o = vec4("
               "texelFetch(iChannel0, ivec2(p), 0).x / 255.0, iChannelResolution[0].x / 255.0, 0, 1); }\", "
               "\"inputs\": [{\"channel\": 0, \"ctype\": \"buffer\", \"id\": " + id +
               "}], \"outputs\": []}]";
    };
    // The files of a form are written together, but only the first is named on the command line;
    // the others must be found through it, as count.glsl is through image.glsl's #iChannel0 line.
    struct Form {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // the first is FILE
    } forms[] = {
        {"Shadertoy's export", {{"s.json", shadertoy_json({{"buffer", "Buffer A", 257, buffer_code, buffer_input(0, 257)},
                                                            {"image", "Image", 0, image_code, buffer_input(0, 257)}})}}},
        {"the export without \"Shader\"", {{"s.json", "{\"renderpass\": " + list("257") + "}"}}},
        {"the bare pass list, older ids", {{"s.json", list("\"4dXGR8\"")}}},
        {"VS Code: a pass file reading itself",
         {{"image.glsl", "#iChannel0 \"file://count.glsl\"\n" + image_code},
          {"count.glsl", "#iChannel0 \"self\"\n" + buffer_code}}},
        {"glslViewer: a double buffer",
         {{"v.frag", "uniform sampler2D u_doubleBuffer0;\nuniform vec2 u_resolution;\n"
                     "void main() {\n  vec4 last = texture2D(u_doubleBuffer0, gl_FragCoord.xy / u_resolution);\n"
                     "#ifdef DOUBLE_BUFFER_0\n  gl_FragColor = last + vec4(1.0);\n#else\n"
                     "  gl_FragColor = vec4(last.x / 255.0, u_resolution.x / 255.0, 0, 1);\n#endif\n}\n"}}},
    };
    for (const Form& form : forms) {
        const std::string dir = enter_temp_dir();
        for (const auto& file : form.files) write_file(dir + "/" + file.first, file.second);
        const Outcome run = run_without_display(dir, {"--render", "c.png", "--time", "400", "--fps", "10",
                                              "--size", "8x8", form.files[0].first});
        // The form's name is printed because the loop shares these lines. A form that fails to run
        // also stops the forms after it.
        ASSERT_EQ(run.status, 0) << form.name << "\n" << run.err;
        const Rgba pixel = read_png(dir + "/c.png").at(3, 3);
        EXPECT_EQ(pixel.r, 5) << form.name;
        // The render size is 8x8, so 8 here shows that the buffer has the picture's own width and
        // that the form reports it to the shader.
        EXPECT_EQ(pixel.g, 8) << form.name;
    }
}

// Two rules are checked together: buffers are drawn in the order A, B, C with the image last,
// however the file lists them, and a pass that reads a buffer drawn later gets what that buffer
// held after the frame before.
TEST(Passes, BuffersRunInOrderAndReadThisFramesEarlierAndLastFramesLaterPasses) {
    const std::string dir = enter_temp_dir();
    // Counting from 1 keeps frame 0 apart from a buffer that has not been drawn yet and holds 0.
    const std::string frame_number =
        "void mainImage(out vec4 o, in vec2 p) { o = vec4(float(iFrame + 1)); }\n";
    // Listed out of order, as exports may be: A and C write their frame number (from 1), B
    // reads A (drawn before it: this frame's) and C (drawn after it: the last frame's).
    write_file(dir + "/order.json",
               shadertoy_json({{"image", "Image", 0,
                                "void mainImage(out vec4 o, in vec2 p) {\n"
                                "  o = vec4(texelFetch(iChannel0, ivec2(p), 0).xy / 255.0, 0, 1);\n}\n",
                                buffer_input(0, 258)},
                               {"buffer", "Buffer C", 259, frame_number, ""},
                               {"buffer", "Buffer B", 258,
                                "void mainImage(out vec4 o, in vec2 p) {\n"
                                "  o = vec4(texelFetch(iChannel0, ivec2(p), 0).x,\n"
                                "           texelFetch(iChannel1, ivec2(p), 0).x, 0, 1);\n}\n",
                                buffer_input(0, 257) + "," + buffer_input(1, 259)},
                               {"buffer", "Buffer A", 257, frame_number, ""}}));
    // Frames 0 to 3: at frame 3, A wrote 4 this frame and C 3 the frame before.
    const Outcome run = run_without_display(dir, {"--render", "o.png", "--time", "300", "--fps", "10",
                                          "--size", "8x8", "order.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // B puts A's number in red and C's in green, and the image copies both. Drawn in the listed
    // order (image, C, B, A), the image would show B as it was after frame 2, which is red 2 and
    // green 3 in place of 4 and 3.
    const Rgba pixel = read_png(dir + "/o.png").at(2, 2);
    EXPECT_EQ(pixel.r, 4);
    EXPECT_EQ(pixel.g, 3);
}

TEST(Passes, BuffersAreReadAtFullPrecision) {
    // 4097.25 needs more than a half float's 11 bits: read at low precision (GLSL ES's
    // default for samplers, which Mesa honours) it comes back as 4096.
    const std::string dir = enter_temp_dir();
    // The image first takes off 4097, so the fraction survives the 8-bit picture: 0.25 * 4 / 255
    // is stored as 1. A value rounded to 4096 gives -4 / 255, which is clamped to 0, and fails the
    // green test for equality too. All texels are equal, so the linear filter at the centre does
    // not change the value.
    write_file(dir + "/p.json",
               shadertoy_json({{"buffer", "Buffer A", 257,
                                "void mainImage(out vec4 o, in vec2 p) { o = vec4(4097.25); }\n", ""},
                               {"image", "Image", 0,
                                "void mainImage(out vec4 o, in vec2 p) {\n"
                                "  float v = texture(iChannel0, vec2(0.5)).x;\n"
                                "  o = vec4((v - 4097.0) * 4.0 / 255.0, v == 4097.25 ? 1.0 : 0.0, 0, 1);\n}\n",
                                buffer_input(0, 257)}}));
    const Outcome run = run_without_display(dir, {"--render", "p.png", "--size", "4x4", "p.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Rgba pixel = read_png(dir + "/p.png").at(1, 1);
    EXPECT_EQ(pixel.r, 1);
    // Green is full only when the value read equals 4097.25 exactly, so a near miss that still
    // rounds to red 1 is caught here.
    EXPECT_EQ(pixel.g, 255);
}

// The sampler settings travel from the export's JSON to the texture reads. Each lookup is placed
// where the setting under test changes the result, so a setting that is ignored shows up as
// another value of red.
TEST(Passes, EachInputHasItsFilterAndWrap) {
    // Buffer A is 4 pixels wide: 0 in the left half, 1 in the right. The image samples it at
    // one place and shows the value; each case reads it with another filter or wrap.
    struct Case {
        // The texels of a row are 0, 0, 1, 1. At 0.51 the position is 0.51 * 4 = 2.04, so nearest
        // takes texel 2 and gives 255. At 0.5, linear mixes texels 1 and 2 equally and gives 128.
        // At -0.1, clamp stays on texel 0, while repeat goes to 0.9 * 4 = 3.6, texel 3, and gives
        // 255. Mipmap level 2 of a 4x4 texture is one texel, the mean of all, so 128.
        const char* name;
        const char* filter;
        const char* wrap;
        const char* sample;  // the lookup, of iChannel0
        int red;
    } cases[] = {
        {"nearest, at the middle", "nearest", "clamp", "texture(iChannel0, vec2(0.51, 0.5))", 255},
        {"linear, at the middle", "linear", "clamp", "texture(iChannel0, vec2(0.5, 0.5))", 128},
        {"clamp, left of the edge", "nearest", "clamp", "texture(iChannel0, vec2(-0.1, 0.5))", 0},
        {"repeat, left of the edge", "nearest", "repeat", "texture(iChannel0, vec2(-0.1, 0.5))", 255},
        {"mipmap, the smallest level", "mipmap", "clamp", "textureLod(iChannel0, vec2(0.3), 2.0)", 128},
    };
    const std::string dir = enter_temp_dir();
    for (const Case& c : cases) {
        // Each case overwrites f.json and f.png. The status is asserted before the picture is
        // read, so a failed run cannot be judged by the picture of the case before it.
        write_file(dir + "/f.json",
                   shadertoy_json({{"buffer", "Buffer A", 257,
                                    "void mainImage(out vec4 o, in vec2 p) { o = vec4(p.x > 2.0 ? 1.0 : 0.0); }\n",
                                    ""},
                                   {"image", "Image", 0,
                                    std::string("void mainImage(out vec4 o, in vec2 p) {\n  o = vec4(") +
                                        c.sample + ".x, 0, 0, 1);\n}\n",
                                    buffer_input(0, 257, c.filter, c.wrap)}}));
        const Outcome run = run_without_display(dir, {"--render", "f.png", "--size", "4x4", "f.json"});
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.err;
        // An exact half is 127.5 in 255ths, and filtering may round a little differently between
        // drivers, so a distance of 2 is accepted.
        EXPECT_NEAR(read_png(dir + "/f.png").at(1, 1).r, c.red, 2) << c.name;
    }
}

// An include puts several files into one shader text, so line numbers in messages have to be
// mapped back to the file each line came from. The first half does this for the GLSL compiler's
// errors, the table at the end for errors of the #include lines themselves.
TEST(Passes, IncludesAreReadAndMessagesNameTheFileTheTextIsIn) {
    const std::string dir = enter_temp_dir();
    std::filesystem::create_directories(dir + "/lib");
    write_file(dir + "/main.fs", "#include \"a.glsl\"\nvoid main() { gl_FragColor = colour(); }\n");
    write_file(dir + "/a.glsl", "#include \"lib/b.glsl\"\n// a\nvec4 colour() { return vec4(nope); }\n");
    write_file(dir + "/lib/b.glsl", "float half_of(float x) { return x * 0.5; }\n");
    Outcome run = run_without_display(dir, {"--check", "main.fs"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("a.glsl:3:"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("`nope' undeclared"), std::string::npos) << run.err;

    // Mended, it draws; a folder given with -I is looked in after the including file's.
    write_file(dir + "/a.glsl", "#include \"b.glsl\"\nvec4 colour() { return vec4(half_of(1.0), 0, 0, 1); }\n");
    // b.glsl lies only in lib, not beside a.glsl, so this include is found through -I. Its
    // half_of(1.0) gives 0.5, hence red 128.
    run = run_without_display(dir, {"--render", "i.png", "--size", "4x4", "-I", "lib", "main.fs"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NEAR(read_png(dir + "/i.png").at(1, 1).r, 128, 1);

    // Each a_glsl replaces a.glsl, while main.fs stays as it is and includes it. The expected
    // position is that of the # sign: the blank first line and two spaces of the first case make
    // it 2:3.
    struct Case {
        const char* name;
        std::string a_glsl;
        std::string message;
    } cases[] = {
        {"a missing file", "\n  #include \"gone.glsl\"\n",
         "a.glsl:2:3: error: cannot include 'gone.glsl'"},
        {"a cycle", "#include \"main.fs\"\n", "a.glsl:1:1: error: 'main.fs' includes itself"},
        {"no name", "#include gone.glsl\n", "a.glsl:1:1: error: #include wants a file name in quotes"},
    };
    for (const Case& c : cases) {
        write_file(dir + "/a.glsl", c.a_glsl);
        // For the cycle, main.fs includes a.glsl, which includes main.fs again. The message
        // belongs to the directive that closes the circle, in a.glsl, and the run has to end with
        // it instead of going round without end.
        run = run_without_display(dir, {"--check", "main.fs"});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << "\n" << run.err;
    }
}

// Each case breaks one thing at one stage: the JSON syntax, the list of passes, a pass's inputs, a
// file a pass names, or the GLSL itself. The expected message names the file and, where there is
// one, the pass in brackets and the position.
TEST(Passes, BrokenInputOfEachFormIsAClearError) {
    struct Case {
        const char* name;
        const char* file;
        std::string text;
        // This is searched for as part of the error output, so a case may give only the start of
        // its message, as "bad.glsl:2:" does where the compiler words the rest.
        std::string message;
    } cases[] = {
        {"malformed JSON", "s.json", "{\"Shader\": {\"renderpass\": [",
         "s.json:1:28: error: not valid JSON (it ends too soon)"},
        {"JSON broken on its third line", "s.json", "{\"Shader\":\n {\"renderpass\":\n  [1,]}}",
         "s.json:3:6: error: not valid JSON"},
        {"JSON nested a thousand deep", "s.json", std::string(1000, '['),
         "s.json:1:65: error: not valid JSON: nested more than 64 deep"},
        {"a NUL in the code", "s.json",
         "{\"renderpass\": [{\"type\": \"image\", \"code\": \"void mainImage(out vec4 o, vec2 p) {\\n  o = vec4(1);\\u0000}\"}]}",
         "s.json[Image]:2:15: error: a NUL character"},
        {"two Common passes", "s.json",
         shadertoy_json({{"common", "Common", 0, "float a;", ""},
                         {"image", "Image", 0, "void mainImage(out vec4 o, vec2 p) {}", ""},
                         {"common", "Common", 0, "float b;", ""}}),
         "s.json: error: two Common passes (passes 1 and 3 of \"renderpass\")"},
        {"two Image passes", "s.json",
         shadertoy_json({{"image", "Image", 0, "void mainImage(out vec4 o, vec2 p) {}", ""},
                         {"image", "Image", 0, "void mainImage(out vec4 o, vec2 p) {}", ""}}),
         "s.json: error: two Image passes (passes 1 and 2 of \"renderpass\")"},
        {"a list of exports", "s.json",
         "[" + shadertoy_json({{"image", "Image", 0, "void mainImage(out vec4 o, vec2 p) {}", ""}}) +
             ", {\"Shader\": {\"info\": {\"name\": \"Second\"}}}]",
         "s.json: error: a list of 2 exports ((unnamed) and 'Second'), not one shader"},
        {"a pass without code", "s.json", "{\"renderpass\": [{\"type\": \"image\"}]}",
         "s.json: error: pass 1 of \"renderpass\" has no \"code\""},
        {"JSON of something else", "s.json", "{\"name\": \"x\"}", "s.json: error: no \"renderpass\" list"},
        {"no image pass", "s.json",
         shadertoy_json({{"buffer", "Buffer A", 257, "void mainImage(out vec4 o, vec2 p) {}", ""}}),
         "s.json: error: no image pass"},
        {"an unknown ctype", "s.json",
         shadertoy_json({{"image", "Image", 0, "void mainImage(out vec4 o, vec2 p) {}",
                          "{\"channel\": 1, \"ctype\": \"hologram\", \"id\": 5}"}}),
         "s.json[Image]: error: iChannel1: input type 'hologram' is not drawn here"},
        {"a buffer with no pass", "s.json",
         shadertoy_json({{"image", "Image", 0, "void mainImage(out vec4 o, vec2 p) {}",
                          buffer_input(0, 258)}}),
         "s.json[Image]: error: iChannel0 reads a buffer the export has no pass for"},
        {"a missing pass file", "s.glsl",
         "// image\n#iChannel2 \"file://missing.glsl\"\nvoid main() { gl_FragColor = vec4(1); }\n",
         "s.glsl:2:1: error: #iChannel2: cannot read 'missing.glsl'"},
        {"a pass that does not compile", "s.glsl",
         "#iChannel0 \"file://bad.glsl\"\nvoid main() { gl_FragColor = texture(iChannel0, vec2(0)); }\n",
         "bad.glsl:2:"},
    };
    const std::string dir = enter_temp_dir();
    write_file(dir + "/bad.glsl", "void main() {\n  gl_FragColor = vec4(nope);\n}\n");
    for (const Case& c : cases) {
        // The cases share the names s.json and s.glsl and overwrite each other, so every case must
        // be complete in its own text.
        write_file(dir + "/" + c.file, c.text);
        const Outcome run = run_without_display(dir, {"--check", c.file});
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << "\n" << run.err;
        // Nothing is drawn from a set that cannot be had.
        const Outcome render = run_without_display(dir, {"--render", "x.png", "--size", "4x4", c.file});
        EXPECT_EQ(render.status, 1) << c.name;
        // x.png is the same name for all cases, so a file written by one case would also fail the
        // cases after it.
        EXPECT_FALSE(std::filesystem::exists(dir + "/x.png")) << c.name;
    }
}

// The code of an export's pass has no file of its own, so its includes are looked up from the
// folder of the JSON file, and messages give the pass in brackets with the line inside that pass's
// code.
TEST(Passes, ExportsReadTheirIncludesAsFilesDo) {
    const std::string dir = enter_temp_dir();
    std::filesystem::create_directories(dir + "/lib");
    write_file(dir + "/lib/colour.glsl", "vec4 colour() { return vec4(1.0, 0.0, 0.0, 1.0); }\n");
    const std::string image = "void mainImage(out vec4 o, in vec2 p) { o = colour(); }\n";
    // -I is looked in after the export's own folder; the text after the include is kept.
    write_file(dir + "/s.json",
               shadertoy_json({{"common", "Common", 0, "#include \"colour.glsl\"\nvec4 later() { return colour(); }\n", ""},
                               {"image", "Image", 0,
                                "void mainImage(out vec4 o, in vec2 p) { o = later(); }\n", ""}}));
    Outcome run = run_without_display(dir, {"--render", "s.png", "--size", "4x4", "-I", "lib", "s.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Red passes through three steps: the image calls later() from Common, which stands after the
    // include, and later() calls colour() from the included file. Losing the included text or the
    // text after it would leave one of them undeclared.
    EXPECT_EQ(read_png(dir + "/s.png").at(1, 1).r, 255);

    struct Case {
        const char* name;
        // An empty common means that the export gets no Common pass at all, not one with empty
        // code.
        std::string common, image;
        std::string message;
    } cases[] = {
        {"a missing file in Common", "float a;\n#include \"gone.glsl\"\nfloat b;\n", image,
         "s.json[Common]:2:1: error: cannot include 'gone.glsl'"},
        {"a name without quotes in a pass", "", "#include colour.glsl\n" + image,
         "s.json[Image]:1:1: error: #include wants a file name in quotes"},
        {"-I not given", "#include \"colour.glsl\"\n", image,
         "s.json[Common]:1:1: error: cannot include 'colour.glsl'"},
    };
    for (const Case& c : cases) {
        std::vector<JsonPass> passes;
        // Common goes in front of the image only when the case has one. This keeps the pass named
        // in the expected message the one that holds the include.
        if (!c.common.empty()) passes.push_back({"common", "Common", 0, c.common, ""});
        passes.push_back({"image", "Image", 0, c.image, ""});
        write_file(dir + "/s.json", shadertoy_json(passes));
        // No -I is given in this loop. lib/colour.glsl still exists from above, so the last case
        // shows that a file in a subfolder is not found on its own.
        run = run_without_display(dir, {"--check", "s.json"});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << "\n" << run.err;
        // Here npos is the good result, the reverse of the line above: the word must not appear
        // anywhere in the error output.
        EXPECT_EQ(run.err.find("lacks"), std::string::npos) << c.name << "\n" << run.err;
    }
}

// Includes are resolved before the GLSL compiler runs, so the includer has to follow #if and its
// relatives itself. It may leave an include alone only when the block is certain to be skipped; in
// a block it cannot decide, the include is read, and a missing file is an error.
TEST(Passes, IncludesInBlocksThePreprocessorSkipsAreLeftAlone) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/red.glsl", "vec4 colour() { return vec4(1.0, 0.0, 0.0, 1.0); }\n");
    // Every case ends with this call of colour(), which only red.glsl defines. Status 0 therefore
    // shows both that the wanted include was read and that gone.glsl, which does not exist, was
    // not asked for.
    const std::string use = "void main() { gl_FragColor = colour(); }\n";
    struct Case {
        const char* name;
        std::string text;
        // 0 where the missing include lies in a skipped block, 1 where it is read and cannot be
        // found.
        int status;
        std::string message;  // "": anything
    } cases[] = {
        {"#if 0", "#if 0\n#include \"gone.glsl\"\n#endif\n#include \"red.glsl\"\n" + use, 0, ""},
        {"#ifdef of a name never defined, without quotes",
         "#ifdef SHADEROO\n#include Include_A.glsl\n#endif\n#include \"red.glsl\"\n" + use, 0, ""},
        {"the #else of a taken #if",
         "#define A 2\n#if A > 1 && !defined(B)\n#include \"red.glsl\"\n#else\n#include \"gone.glsl\"\n#endif\n" + use, 0, ""},
        {"an #elif after a taken branch, nested",
         "#ifndef B\n#if 1\n#include \"red.glsl\"\n#elif 1\n#include \"gone.glsl\"\n#endif\n#endif\n" + use, 0, ""},
        {"a name undefined again",
         "#define X\n#undef X\n#if defined X || 3 * 2 != 6\n#include \"gone.glsl\"\n#endif\n"
         "#include \"red.glsl\"\n" + use, 0, ""},
        {"a taken #ifdef is read", "#define X\n#ifdef X\n#include \"gone.glsl\"\n#endif\n" + use, 1,
         "m.fs:3:1: error: cannot include 'gone.glsl'"},
        {"a test that cannot be decided is read as before",
         "#ifdef GL_ES\n#include \"gone.glsl\"\n#endif\n" + use, 1,
         "m.fs:2:1: error: cannot include 'gone.glsl'"},
    };
    for (const Case& c : cases) {
        write_file(dir + "/m.fs", c.text);
        const Outcome run = run_without_display(dir, {"--check", "m.fs"});
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
        // Searching for an empty message finds it at position 0, which is not npos, so the cases
        // without a message pass this line whatever was printed.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << "\n" << run.err;
    }

    // As a public export has it: Common includes a file only another tool defines a name for.
    write_file(dir + "/s.json",
               shadertoy_json({{"common", "Common", 0,
                                "#ifdef SHADEROO\n#include Include_A.glsl\n#endif\n"
                                "vec4 colour() { return vec4(0.0, 1.0, 0.0, 1.0); }\n", ""},
                               {"image", "Image", 0,
                                "#ifdef SHADEROO\n#include \"Include_B.glsl\"\n#endif\n"
                                "void mainImage(out vec4 o, in vec2 p) { o = colour(); }\n", ""}}));
    Outcome run = run_without_display(dir, {"--render", "s.png", "--size", "4x4", "s.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The green comes from Common's own colour(), below the skipped block. Include_A.glsl has no
    // quotes and neither file exists, so treating either include as live would have failed the
    // run.
    EXPECT_EQ(read_png(dir + "/s.png").at(1, 1).g, 255);

    // glslViewer's sections are taken with their own name defined: the buffer's include is
    // read for the buffer's pass.
    write_file(dir + "/v.frag",
               "uniform sampler2D u_buffer0;\nuniform vec2 u_resolution;\n#ifdef BUFFER_0\n"
               "#include \"red.glsl\"\nvoid main() { gl_FragColor = colour(); }\n#else\n"
               "void main() { gl_FragColor = texture2D(u_buffer0, gl_FragCoord.xy / u_resolution); }\n"
               "#endif\n");
    run = run_without_display(dir, {"--render", "v.png", "--size", "4x4", "v.frag"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Two passes come from one text. With BUFFER_0 defined, the buffer's pass needs red.glsl for
    // colour(); without it, the image copies the buffer. Red shows that the include was judged for
    // each pass and not once for the whole file.
    EXPECT_EQ(read_png(dir + "/v.png").at(1, 1).r, 255);
}

// Calls the condition code directly, without starting a process. The same state is carried through
// the whole test, so the order of the directives matters: the table of expressions relies on the
// defines at the top, and the steps after it on the nesting being opened and closed in turn.
TEST(Passes, ConditionsAreDecidedAsThePreprocessorDecidesThem) {
    ConditionState state;
    follow_directive(&state, "define", "TWO 2");
    // SUM is 3, so SUM * 2 is 6. Without the brackets in the macro's text it would expand to 2 + 1
    // * 2 = 4.
    follow_directive(&state, "define", "SUM (TWO + 1)");
    follow_directive(&state, "define", "EMPTY");
    // A macro with parameters is noted but not expanded, which is why F(1) below is expected to be
    // maybe.
    follow_directive(&state, "define", "F(x) x");
    // A name that no directive has defined counts as not defined, but its bare value is unknown:
    // !defined OTHER is yes, UNKNOWN is maybe. GL_ES and __VERSION__ come from the GLSL compiler,
    // so even defined GL_ES is maybe. An unknown operand does not matter where the other side
    // settles the result, as in 0 && UNKNOWN.
    struct Case {
        const char* expression;
        // An answer of maybe is the cautious one: the caller keeps the block. It also covers what
        // cannot be worked out, such as a division by zero, an unclosed bracket or an empty
        // expression. The largest signed 64-bit value is 9223372036854775807, so 1 << 62 << 1,
        // which is one more, is maybe, while -1 << 2 stays in range and equals -4.
        Certainty value;
    } cases[] = {
        {"0", Certainty::no},
        {"1", Certainty::yes},
        {"0x10 == 16", Certainty::yes},
        {"defined(TWO) && !defined OTHER", Certainty::yes},
        {"SUM * 2 == 6", Certainty::yes},
        {"TWO >= 3 || TWO < 1", Certainty::no},
        {"(1 + 2) * 3 % 4 == 1", Certainty::yes},
        {"-TWO + 2", Certainty::no},
        {"0 && UNKNOWN", Certainty::no},
        {"1 || UNKNOWN", Certainty::yes},
        {"UNKNOWN", Certainty::maybe},
        {"F(1)", Certainty::maybe},
        {"EMPTY", Certainty::maybe},
        {"defined GL_ES", Certainty::maybe},
        {"__VERSION__ >= 300", Certainty::maybe},
        {"1 / 0", Certainty::maybe},
        // Results beyond 64 bits are not known: the driver's arithmetic may differ there.
        {"9223372036854775807 + 54", Certainty::maybe},
        {"-9223372036854775807 - 2", Certainty::maybe},
        {"4611686018427387904 * 4", Certainty::maybe},
        {"1 << 62 << 1", Certainty::maybe},
        {"(-9223372036854775807 - 1) / -1", Certainty::maybe},
        {"-(-9223372036854775807 - 1)", Certainty::maybe},
        {"-1 << 2 == -4", Certainty::yes},
        {"(1", Certainty::maybe},
        {"", Certainty::maybe},
    };
    for (const Case& c : cases)
        EXPECT_EQ(condition_value(state, c.expression), c.value) << c.expression;
    // A block whose test cannot be decided leaves what it defines undecided too.
    follow_directive(&state, "ifdef", "GL_ES");
    // Neither the #ifdef branch nor its #else below can be ruled out, so neither counts as surely
    // skipped. Treating one of them as skipped could drop an include the driver needs.
    EXPECT_FALSE(surely_skipped(state));
    follow_directive(&state, "define", "MAYBE");
    follow_directive(&state, "else", "");
    EXPECT_FALSE(surely_skipped(state));
    follow_directive(&state, "endif", "");
    // MAYBE was defined inside the undecided branch, so after the #endif it is neither surely
    // defined nor surely absent. A plain yes here would carry a guess into later conditions.
    EXPECT_EQ(condition_value(state, "defined(MAYBE)"), Certainty::maybe);
    follow_directive(&state, "if", "0");
    EXPECT_TRUE(surely_skipped(state));
    // A true #if inside a skipped block is still skipped: the outer block decides. The #endif
    // after it closes only this inner one.
    follow_directive(&state, "if", "1");
    EXPECT_TRUE(surely_skipped(state));
    follow_directive(&state, "endif", "");
    // This belongs to the "#if 0" again. No branch of it was taken so far and TWO is 2, so this
    // one is live; that in turn makes the #else after it surely skipped.
    follow_directive(&state, "elif", "TWO == 2");
    EXPECT_FALSE(surely_skipped(state));
    follow_directive(&state, "else", "");
    EXPECT_TRUE(surely_skipped(state));
    follow_directive(&state, "endif", "");
    // All blocks are closed at this point, so nothing may be left that marks the text as skipped.
    EXPECT_FALSE(surely_skipped(state));
}

// Two limits protect the reader: the depth of nested includes and the size of a file. Both are
// tested just at the border, so that a shift by one is noticed.
TEST(Passes, SourcesDeepOrHugeAreRefusedAtOnce) {
    const std::string dir = enter_temp_dir();
    // A chain of 250 files, each including the next: the include past 200 levels is named.
    for (int i = 0; i < 250; ++i)
        write_file(dir + "/c" + std::to_string(i) + ".glsl",
                   "#include \"c" + std::to_string(i + 1) + ".glsl\"\nfloat f" + std::to_string(i) + ";\n");
    // Ends the chain with a real file. If the depth limit did not work, the run would succeed and
    // not fail over a missing file, so the two cannot be confused.
    write_file(dir + "/c250.glsl", "float last;\n");
    write_file(dir + "/deep.fs", "#include \"c0.glsl\"\nvoid main() { gl_FragColor = vec4(1); }\n");
    // 200 levels are allowed.
    write_file(dir + "/c199.glsl", "float f199;\n");
    // deep.fs includes c0 as level 1, so c199 is level 200. With its include taken out above, the
    // chain ends exactly at the limit and must pass.
    Outcome run = run_without_display(dir, {"--check", "deep.fs"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Puts back the line the loop had written. c200 would now be level 201, and the error is
    // placed at the include in c199 that asks for it, not at the top of the chain.
    write_file(dir + "/c199.glsl", "#include \"c200.glsl\"\nfloat f199;\n");
    run = run_without_display(dir, {"--check", "deep.fs"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("c199.glsl:1:1: error: includes nested more than 200 deep (at 'c200.glsl')"),
              std::string::npos) << run.err;

    // Files of a gigabyte (sparse: no disk taken) are refused by their size, never read.
    auto sparse = [&](const std::string& name, std::uintmax_t size) {
        // resize_file works only on a file that exists, so an empty one is made and closed first.
        // Growing it afterwards sets its size without writing data.
        std::ofstream(dir + "/" + name).close();
        std::filesystem::resize_file(dir + "/" + name, size);
    };
    sparse("huge.glsl", std::uintmax_t(1) << 30);
    // 16 MB is 16777216 bytes; this is one byte more, the smallest size that is refused. The
    // message gives 17 MB, so the size is rounded up there and does not read as 16 MB being more
    // than 16 MB.
    sparse("huge.json", (std::uintmax_t(16) << 20) + 1);
    write_file(dir + "/inc.fs", "#include \"huge.glsl\"\nvoid main() { gl_FragColor = vec4(1); }\n");
    struct Case {
        const char* file;
        // 2 when the file named on the command line is itself refused, 1 when the refused file is
        // only included and the error belongs to a line of the shader.
        int status;
        std::string message;
    } cases[] = {
        {"huge.glsl", 2, "huge.glsl: 1073741824 bytes (1024 MB), more than the 16 MB a shader file may have"},
        {"huge.json", 2, "huge.json: 16777217 bytes (17 MB), more than the 16 MB"},
        {"inc.fs", 1, "inc.fs:1:1: error: cannot include 'huge.glsl' (huge.glsl: 1073741824 bytes"},
    };
    for (const Case& c : cases) {
        run = run_without_display(dir, {"--check", c.file});
        EXPECT_EQ(run.status, c.status) << c.file;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.file << "\n" << run.err;
    }
    std::filesystem::remove(dir + "/huge.glsl");
    std::filesystem::remove(dir + "/huge.json");
}

// The memory for the buffers follows from their number and the picture's size, so a request that
// is too large can be turned down with a plain message before the graphics driver is asked for it.
TEST(Passes, BufferMemoryIsReckonedBeforeItIsTaken) {
    const std::string dir = enter_temp_dir();
    std::vector<JsonPass> passes;
    const std::string count =
        "void mainImage(out vec4 o, in vec2 p) { o = texelFetch(iChannel0, ivec2(p), 0) + 1.0; }\n";
    // Each of the four buffers, with ids 257 to 260, reads itself. Such a buffer needs two
    // textures, one to read the last frame from and one to draw into, which makes eight in all.
    for (int b = 0; b < 4; ++b) {
        static const char* const kNames[] = {"Buffer A", "Buffer B", "Buffer C", "Buffer D"};
        passes.push_back({"buffer", kNames[b], 257 + b, count, buffer_input(0, 257 + b)});
    }
    passes.push_back({"image", "Image", 0,
                      "void mainImage(out vec4 o, in vec2 p) { o = texelFetch(iChannel0, ivec2(p), 0) / 255.0; }\n",
                      buffer_input(0, 257)});
    write_file(dir + "/four.json", shadertoy_json(passes));
    // Eight float textures of 8192 x 8192: 8 GB, refused before any is made.
    Outcome run = run_without_display(dir, {"--render", "x.png", "--size", "8192x8192", "four.json"});
    // One texture of 8192 x 8192 pixels with four 32-bit floats takes 67108864 * 16 bytes, which
    // is 1 GB. The eight together are 8.0 GB, twice the limit named in the message.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("4 buffers at 8192x8192 need 8.0 GB of texture memory, more than the 4.0 GB"),
              std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.png"));
}

// A src that is empty or ends in a slash has no last part that could name a file. That is worth a
// warning but not an error: the shader still passes the check, and the channel reads black.
TEST(Passes, TexturesWithoutAFileNameAreSaid) {
    const std::string dir = enter_temp_dir();
    for (const char* src : {"", "/", "sub/"}) {
        write_file(dir + "/t.json",
                   shadertoy_json({{"image", "Image", 0,
                                    "void mainImage(out vec4 o, in vec2 p) { o = texture(iChannel1, vec2(0.5)); }\n",
                                    std::string("{\"channel\": 1, \"ctype\": \"texture\", \"src\": \"") + src + "\"}"}}));
        const Outcome run = run_without_display(dir, {"--check", "t.json"});
        EXPECT_EQ(run.status, 0) << src << "\n" << run.err;
        // The src is repeated in the message just as the export has it, so the three cases can be
        // told apart by what stands between the quotes.
        EXPECT_NE(run.err.find(std::string("t.json[Image]: warning: iChannel1 is a texture without a file name (src \"") +
                               src + "\"): it reads black"),
                  std::string::npos) << src << "\n" << run.err;
    }
}

// Real shaders of each form draw: the image has more than a couple of colours.
TEST(Passes, PublicShadersOfEachFormDraw) {
    // ORVALIS_SOURCE_DIR is a string macro that has to be set by the build. With it the fixtures
    // are found from the source tree, although the test itself works in a temporary folder.
    const std::string fixtures = std::string(ORVALIS_SOURCE_DIR) + "/tests/fixtures/";
    struct Case {
        const char* file;
        // In milliseconds, kept as text because it is passed on unchanged as the value of --time.
        const char* time;
    } cases[] = {
        {"shadertoy-json/international-shipping-tlXyzr/tlXyzr.json", "500"},
        {"shadertoy-json/streeeam-fl23DK/fl23DK.json", "500"},
        {"vscode-shadertoy/demos/feedback.glsl", "200"},
        {"glslviewer-buffers/test_buffers/test_buffers.frag", "2000"},
    };
    const std::string dir = enter_temp_dir();
    for (const Case& c : cases) {
        // The check is an EXPECT and the render an ASSERT: a failed check is reported and the
        // render is still tried, while a failed render leaves no picture to examine.
        const Outcome check = run_without_display(dir, {"--check", fixtures + c.file});
        EXPECT_EQ(check.status, 0) << c.file << "\n" << check.err;
        const Outcome run = run_without_display(dir, {"--render", "p.png", "--size", "96x54", "--time",
                                              c.time, fixtures + c.file});
        ASSERT_EQ(run.status, 0) << c.file << "\n" << run.err;
        const Image image = read_png(dir + "/p.png");
        // Holds each different colour once. Every third pixel in both directions is looked at, 32
        // x 18 = 576 samples of the 96x54 picture, so a plain search through the list is quick
        // enough.
        std::vector<int> colours;
        for (int y = 0; y < image.height; y += 3)
            for (int x = 0; x < image.width; x += 3) {
                const Rgba p = image.at(x, y);
                // Packs the three channels into one number for comparison. Alpha is left out, so
                // pixels that differ only in alpha count as one colour.
                const int colour = p.r << 16 | p.g << 8 | p.b;
                if (std::find(colours.begin(), colours.end(), colour) == colours.end())
                    colours.push_back(colour);
            }
        // At least three colours are needed, so a black picture or one with a plain figure on a
        // plain ground fails. What the picture shows is not compared with anything.
        EXPECT_GT(colours.size(), 2u) << c.file;
    }
}

// What a public Shadertoy's passes do there, they do here: an entry point written through a
// macro, a sampler declared and fed by nobody (GL leaves it on unit 0: iChannel0), a sampler
// of another type beside iChannel0, and VS Code's mirrored wrap.
TEST(Passes, PassesDrawAsTheirHomeDrawsThem) {
    // Buffer A is 4 pixels wide: 0 in the left half, 1 in the right (green: 0.5 everywhere).
    const std::string half =
        "void mainImage(out vec4 o, in vec2 p) { o = vec4(p.x > 2.0 ? 1.0 : 0.0, 0.5, 0, 1); }\n";
    // The lookups at 0.9 fall on texel 3 of the half pattern, which is 1. At -0.9, mirroring leads
    // to 0.9 and gives 255, while repeating leads to 0.1 and texel 0, and clamping stays on texel
    // 0, so both give 0. The sky sampler is fed by nothing and reads 0; it needs its own unit
    // because GL refuses to draw when samplers of two types share one.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // the first is FILE
        // The expected colour of pixel (1, 1), with channels from 0 to 255: 0.25 becomes 64 and
        // 0.5 becomes 128.
        Rgba pixel;
    } cases[] = {
        {"mainImage through a macro, in a buffer and the image",
         {{"m.json",
           shadertoy_json({{"buffer", "Buffer A", 257,
                            "#define Main void mainImage(out vec4 Q, in vec2 U)\nMain {\n"
                            "  Q = vec4(0.25);\n}\n", ""},
                           {"image", "Image", 0,
                            "#define R iResolution\n#define Main void mainImage(out vec4 Q, in vec2 U)\n"
                            "Main { Q = vec4(texture(iChannel0, U / R.xy).x, 1, 0, 1); }\n",
                            buffer_input(0, 257)}})}},
         Rgba{64, 255, 0, 255}},
        {"an unfed sampler of Common reads iChannel0",
         {{"u.json",
           "{\"Shader\": {\"renderpass\": [{\"type\": \"common\", \"name\": \"Common\", \"code\": "
           "\"uniform sampler2D fake;\\n\", \"inputs\": [], \"outputs\": []}, " +
               shadertoy_json({{"buffer", "Buffer A", 257, half, ""},
                               {"image", "Image", 0,
                                "void mainImage(out vec4 o, in vec2 p) { o = vec4(texture(fake, vec2(0.9, 0.5)).xy, 0, 1); }\n",
                                buffer_input(0, 257, "nearest")}})
                   .substr(std::string("{\"Shader\": {\"info\": {\"id\": \"test\"}, \"renderpass\": [").size())}},
         Rgba{255, 128, 0, 255}},
        {"a cube sampler beside iChannel0 keeps a unit of its own",
         {{"c.json",
           shadertoy_json({{"buffer", "Buffer A", 257, half, ""},
                           {"image", "Image", 0,
                            "uniform samplerCube sky;\n"
                            "void mainImage(out vec4 o, in vec2 p) {\n"
                            "  o = vec4(texture(iChannel0, vec2(0.9, 0.5)).x, texture(sky, vec3(1)).x, 0, 1);\n}\n",
                            buffer_input(0, 257, "nearest")}})}},
         Rgba{255, 0, 0, 255}},
        {"VS Code's WrapMode Mirror",
         {{"image.glsl", "#iChannel0 \"file://half.glsl\"\n#iChannel0::MinFilter \"Nearest\"\n"
                         "#iChannel0::MagFilter \"Nearest\"\n#iChannel0::WrapMode \"Mirror\"\n"
                         "void mainImage(out vec4 o, in vec2 p) { o = vec4(texture(iChannel0, vec2(-0.9, 0.5)).x, 0, 0, 1); }\n"},
          {"half.glsl", half}},
         Rgba{255, 0, 0, 255}},
        {"VS Code's WrapMode Repeat",
         {{"image.glsl", "#iChannel0 \"file://half.glsl\"\n#iChannel0::MinFilter \"Nearest\"\n"
                         "#iChannel0::MagFilter \"Nearest\"\n#iChannel0::WrapMode \"Repeat\"\n"
                         "void mainImage(out vec4 o, in vec2 p) { o = vec4(texture(iChannel0, vec2(-0.9, 0.5)).x, 0, 0, 1); }\n"},
          {"half.glsl", half}},
         Rgba{0, 0, 0, 255}},
        {"VS Code's settings without a value set nothing",
         {{"image.glsl", "#iChannel0 \"file://half.glsl\"\n#iChannel0::WrapMode \"\"\n"
                         "#iChannel0::MinFilter \n"
                         "void mainImage(out vec4 o, in vec2 p) { o = vec4(texture(iChannel0, vec2(-0.9, 0.5)).x, 0, 0, 1); }\n"},
          {"half.glsl", half}},
         Rgba{0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        const std::string dir = enter_temp_dir();
        // A form may need more than one file, as the VS Code cases do with half.glsl. All are
        // written before the run, which is given only the first.
        for (const auto& file : c.files) write_file(dir + "/" + file.first, file.second);
        const Outcome run = run_without_display(dir, {"--render", "d.png", "--size", "4x4", c.files[0].first});
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.err;
        const Rgba pixel = read_png(dir + "/d.png").at(1, 1);
        EXPECT_TRUE(near_colour(pixel, c.pixel, 2))
            << c.name << ": " << pixel.r << "," << pixel.g << "," << pixel.b;
    }
    // The unfed sampler is still named, with what it reads.
    const std::string dir = enter_temp_dir();
    // Takes the case of the unfed sampler by its place in the table, so a case added in front of
    // it must change this index. That case splices a Common pass into the text shadertoy_json
    // returns by cutting off its exact opening, and so depends on how that function begins its
    // output.
    for (const auto& file : cases[1].files) write_file(dir + "/" + file.first, file.second);
    const Outcome check = run_without_display(dir, {"--check", "u.json"});
    EXPECT_EQ(check.status, 0) << check.err;
    // Column 19 is where "fake" starts, after the 18 characters of "uniform sampler2D ". The
    // position is inside Common's code, and it is a warning, so the status above stays 0.
    EXPECT_NE(check.err.find("u.json[Common]:1:19: warning: sampler 'fake' is not one the workbench "
                             "gives an image: as in GL, it reads texture unit 0"),
              std::string::npos)
        << check.err;
}

// Only sets that keep state run the frames before the one asked for: a single pass, or
// buffers that read only what was drawn earlier in the same frame, draw the moment alone, as
// frame 0, as a single file does; a buffer that reads itself runs every frame to it.
TEST(Passes, OnlySetsThatKeepStateReplayFrames) {
    // Shows the number of the frame being drawn, which tells a replay from a single frame. The
    // remainder keeps it within the 256 steps of a channel.
    const std::string frame_number =
        "void mainImage(out vec4 o, in vec2 p) { o = vec4(float(iFrame % 256) / 255.0, 0, 0, 1); }\n";
    // Copies the buffer's red, so the number seen is the frame at which the buffer was drawn, not
    // the image's own.
    const std::string shown =
        "void mainImage(out vec4 o, in vec2 p) { o = vec4(texelFetch(iChannel0, ivec2(p), 0).x, 0, 0, 1); }\n";
    struct Case {
        const char* name;
        std::string json;
        // 1000 ms at 10 frames a second is frame 10. The sets without state are drawn once, as
        // frame 0, and show 0. The last buffer multiplies what it read by 0.0: the read makes the
        // set one that keeps state but adds nothing to the value, so it shows 10.
        int red;  // iFrame of the frame drawn at 1000 ms and 10 frames a second
    } cases[] = {
        {"one image pass", shadertoy_json({{"image", "Image", 0, frame_number, ""}}), 0},
        {"a buffer read by the image after it",
         shadertoy_json({{"buffer", "Buffer A", 257, frame_number, ""},
                         {"image", "Image", 0, shown, buffer_input(0, 257)}}),
         0},
        {"a buffer that reads itself",
         shadertoy_json({{"buffer", "Buffer A", 257,
                          "void mainImage(out vec4 o, in vec2 p) {\n"
                          "  o = texelFetch(iChannel0, ivec2(p), 0) * 0.0 + vec4(float(iFrame % 256) / 255.0);\n}\n",
                          buffer_input(0, 257)},
                         {"image", "Image", 0, shown, buffer_input(0, 257)}}),
         10},
    };
    const std::string dir = enter_temp_dir();
    for (const Case& c : cases) {
        write_file(dir + "/s.json", c.json);
        const Outcome run = run_without_display(dir, {"--render", "s.png", "--time", "1000", "--fps", "10",
                                                      "--size", "4x4", "s.json"});
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.err;
        EXPECT_EQ(read_png(dir + "/s.png").at(1, 1).r, c.red) << c.name;
    }
}

// On a terminal, a long replay says how far it is; a short one and a pipe see nothing.
TEST(Passes, ALongReplayShowsProgressOnATerminal) {
    // The same set is run three times: long and short on a terminal, then long through a pipe. The
    // message must appear in the first run only, since it would otherwise end up in the error
    // output that other programs read.
    const std::string dir = enter_temp_dir();
    write_file(dir + "/count.json",
               shadertoy_json({{"buffer", "Buffer A", 257,
                                "void mainImage(out vec4 o, in vec2 p) {\n"
                                "  o = texelFetch(iChannel0, ivec2(p), 0) + vec4(1.0);\n}\n",
                                buffer_input(0, 257)},
                               {"image", "Image", 0,
                                "void mainImage(out vec4 o, in vec2 p) {\n"
                                "  o = vec4(mod(texelFetch(iChannel0, ivec2(p), 0).x, 256.0) / 255.0, 0, 0, 1);\n}\n",
                                buffer_input(0, 257)}}));
    // script(1) gives the run a terminal of its own and copies what it shows.
    for (const char* time : {"20000", "1000"}) {
        // The -e option makes script return the exit status of the command it runs, so that
        // system() sees a failed render. Its own record goes to /dev/null, and what the terminal
        // showed goes to shown.txt. The quotes around the folder and the program keep paths with
        // spaces whole.
        const std::string command = std::string("cd '") + dir + "' && script -qec \"'" ORVALIS_BINARY
                                    "' --render r.png --size 2x2 --time " + time +
                                    " count.json\" /dev/null > shown.txt 2>&1";
        ASSERT_EQ(system(command.c_str()), 0) << read_file(dir + "/shown.txt");
        const std::string shown = read_file(dir + "/shown.txt");
        // Compared as a std::string because two const char pointers would be compared by address.
        if (std::string(time) == "20000") {
            // No --fps is given, and 20000 ms come to frame 1200, so the default is 60 frames a
            // second. The other run, of 1000 ms, replays about 60 frames and is too short for a
            // message.
            EXPECT_NE(shown.find("replaying the buffers: frame 1200 of 1200"), std::string::npos) << shown;
            // Frames 0 to 1200 are 1201 additions. The shader keeps the remainder by 256, as a
            // channel holds no more, so red is 1201 - 4 * 256 = 177.
            EXPECT_EQ(read_png(dir + "/r.png").at(0, 0).r, 1201 % 256);
        } else {
            EXPECT_EQ(shown.find("replaying"), std::string::npos) << shown;
        }
    }
    const Outcome piped = run_without_display(dir, {"--render", "r.png", "--size", "2x2", "--time",
                                                    "20000", "count.json"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    // The error output must be empty, not just free of the progress text.
    EXPECT_EQ(piped.err, "");
}

}  // namespace

// Cube A draws its six faces every frame, looking along each pixel's direction as GL samples
// the face: the image, reading the cube in seven directions (and one pass later), finds the
// direction it wrote. It reads its own last frame: its alpha counts the frames.
TEST(Passes, CubeADrawsSixFacesThatEveryPassReads) {
    const std::string dir = enter_temp_dir();
    // The first six directions each have their largest part on another axis and sign, so together
    // they touch all six faces of the cube. The seventh falls on the -y face again, closer to its
    // edge. No two parts of a direction are equal in size, so swapped or flipped axes change the
    // colour.
    const float kLooks[7][3] = {{1, 0.5f, 0.25f}, {-1, 0.3f, -0.2f}, {0.2f, 1, 0.4f}, {-0.3f, -1, 0.1f},
                                {0.1f, 0.2f, 1},  {-0.4f, 0.1f, -1}, {0.6f, -0.7f, 0.3f}};
    // Builds the list of GLSL vec3 constructors from the same table the expected colours are
    // worked out from, so the shader and the test cannot drift apart.
    std::string looks;
    for (const auto& d : kLooks)
        looks += std::string(looks.empty() ? "" : ", ") + "vec3(" + std::to_string(d[0]) + ", " +
                 std::to_string(d[1]) + ", " + std::to_string(d[2]) + ")";
    // Used by both passes. In Cube A it is a read of its own last frame, in the image a read of
    // the frame just drawn. The id has to be the one given to Cube A's output below.
    const std::string cube_input = "{\"channel\": 0, \"ctype\": \"cubemap\", \"id\": \"4dX3Rr\", "
                                   "\"sampler\": {\"filter\": \"linear\", \"wrap\": \"clamp\"}}";
    // The direction is stored as d * 0.5 + 0.5 because colours run from 0 to 1 and directions from
    // -1 to 1. Cube A must stay the first pass: the replacement below changes the first empty
    // "outputs" list it finds, and its 13 is the length of that text.
    std::string json = shadertoy_json(
        {{"cubemap", "Cube A", 0,
          "void mainCubemap(out vec4 c, in vec2 p, in vec3 o, in vec3 d) {\n"
          "  c = vec4(d * 0.5 + 0.5, texture(iChannel0, d).a + 1.0);\n}\n",
          cube_input},
         {"image", "Image", 0,
          "void mainImage(out vec4 o, in vec2 p) {\n  vec3 d[7] = vec3[7](" + looks + ");\n"
          "  int i = int(p.x) / 8;\n"
          "  o = i < 7 ? vec4(texture(iChannel0, d[i]).rgb, 1) : vec4(texture(iChannel0, vec3(1, 0, 0)).a / 255.0, 0, 0, 1);\n}\n",
          cube_input}});
    // Cube A's output, as Shadertoy exports it.
    json.replace(json.find("\"outputs\": []"), 13, "\"outputs\": [{\"id\": \"4dX3Rr\", \"channel\": 0}]");
    write_file(dir + "/cube.json", json);
    // The picture is 64 pixels wide and read as eight strips of 8: strips 0 to 6 show one
    // direction each, strip 7 shows the frame count from alpha.
    const Outcome run = run_without_display(
        dir, {"--render", "f-%d.png", "--frames", "3", "--size", "64x8", "cube.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (int frame = 0; frame < 3; ++frame) {
        const Image image = read_png(dir + "/f-" + std::to_string(frame) + ".png");
        for (int i = 0; i < 7; ++i) {
            const float* d = kLooks[i];
            // The cube pass gets directions of length 1, so the expected colour is taken from the
            // normalised vector. For (1, 0.5, 0.25) the length is about 1.146, x becomes 0.873,
            // and red is (0.873 * 0.5 + 0.5) * 255, about 239.
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            Rgba want{};
            want.r = static_cast<int>(std::lround((d[0] / length * 0.5 + 0.5) * 255));
            want.g = static_cast<int>(std::lround((d[1] / length * 0.5 + 0.5) * 255));
            want.b = static_cast<int>(std::lround((d[2] / length * 0.5 + 0.5) * 255));
            want.a = 255;
            // Pixel i * 8 + 4 lies in the middle of strip i, away from its neighbours. The
            // directions do not change with time, so all three frames expect the same colours.
            EXPECT_TRUE(near_colour(image.at(i * 8 + 4, 4), want, 2)) << "frame " << frame << ", look " << i;
        }
        // Pixel 60 lies in the last strip, which covers 56 to 63. Frame 0 shows 1, since the cube
        // is drawn before the image reads it.
        EXPECT_EQ(image.at(60, 4).r, frame + 1) << "frames Cube A has drawn";
    }
}

namespace {

// glslViewer's vertex file beside its fragment ("shader.frag" with "shader.vert", as
// glslViewer is started with both): the varyings it writes from glslViewer's attributes and
// matrix (a_position, a_texcoord, a_color, a_normal, u_modelViewProjectionMatrix, given here
// for the rectangle) reach the fragment shader, also in its buffer passes; a mistake in it is
// named in it; without it such a source does not build.
TEST(Passes, AGlslViewerVertexFileFeedsItsVaryings) {
    // shader.vert is not named on any command line here; it is picked up because it lies beside
    // shader.frag under the same name. The steps therefore work by changing that one file: first
    // complete, then with a mistake, then removed.
    const std::string dir = enter_temp_dir();
    // The same declarations go into the vertex file and both fragments, so the varyings match in
    // name and type, as GL needs for linking them.
    const std::string varyings =
        "varying vec4 v_position;\nvarying vec4 v_color;\nvarying vec3 v_normal;\nvarying vec2 v_texcoord;\n";
    write_file(dir + "/shader.vert",
               "#ifdef GL_ES\nprecision mediump float;\n#endif\n"
               "uniform mat4 u_modelViewProjectionMatrix;\nattribute vec4 a_position;\n"
               "attribute vec4 a_color;\nattribute vec3 a_normal;\nattribute vec2 a_texcoord;\n" + varyings +
               "void main(void) {\n  v_position = a_position;\n  v_color = a_color;\n  v_normal = a_normal;\n"
               "  v_texcoord = a_texcoord;\n  gl_Position = u_modelViewProjectionMatrix * v_position;\n}\n");
    // Both fragments work out the same colours. The second does so in BUFFER_0 and copies the
    // result through v_texcoord in the image, so the varyings must be fed in both passes for it to
    // come out right.
    struct Case {
        const char* name;
        std::string fragment;
    } cases[] = {
        {"one pass", "#ifdef GL_ES\nprecision mediump float;\n#endif\n" + varyings +
                         "void main() { gl_FragColor = vec4(v_texcoord.x, v_position.y * 0.5 + 0.5, "
                         "v_normal.z * v_color.b, 1.0); }\n"},
        {"through a buffer", "uniform sampler2D u_buffer0;\n" + varyings +
                                 "void main() {\n#ifdef BUFFER_0\n  gl_FragColor = vec4(v_texcoord.x, "
                                 "v_position.y * 0.5 + 0.5, v_normal.z * v_color.b, 1.0);\n#else\n"
                                 "  gl_FragColor = texture2D(u_buffer0, v_texcoord);\n#endif\n}\n"},
    };
    for (const Case& c : cases) {
        write_file(dir + "/shader.frag", c.fragment);
        const Outcome run = run_without_display(dir, {"--render", "out.png", "--size", "8x4", "shader.frag"});
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.name;
        const Image image = read_png(dir + "/out.png");
        // x 0-1 across and y from the top's 0.875 down, blue full.
        EXPECT_TRUE(near_colour(image.at(0, 0), Rgba{16, 223, 255, 255})) << c.name;
        // Pixel centres give the numbers. The left column is at 0.5 / 8, so red 16, the right one
        // at 7.5 / 8, so red 239. The top row is at 3.5 / 4 = 0.875, so green 223, the bottom one
        // at 0.125, so green 32. Blue is the normal's z times the colour's blue, both 1.
        EXPECT_TRUE(near_colour(image.at(7, 3), Rgba{239, 32, 255, 255})) << c.name;
    }
    write_file(dir + "/shader.vert", "void main() {\n  gl_Position = a_nothing;\n}\n");
    const Outcome broken = run_without_display(dir, {"--check", "shader.frag"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err.substr(0, broken.err.find('\n')), "shader.vert:2:17: error: `a_nothing' undeclared")
        << broken.err;
    // shader.frag is still the last case of the table. With the vertex file gone nothing writes
    // its varyings, and the message must name the first of them.
    std::filesystem::remove(dir + "/shader.vert");
    const Outcome alone = run_without_display(dir, {"--check", "shader.frag"});
    EXPECT_EQ(alone.status, 1);
    EXPECT_NE(alone.err.find("varying v_position not written"), std::string::npos) << alone.err;
}

}  // namespace
