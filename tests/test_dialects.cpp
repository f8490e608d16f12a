// Shaders written for other tools, run unmodified: each home tool's inputs as colours read
// back from `orvalis --render`, its broken lines reported at the author's own line and column,
// and Shadertoy's channel images.
#include "tests/test_support.h"
#include "source/dialect.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Outcome = ProcessOutcome;

// One small shader per home tool. Each shows, at 64 x 32 pixels and --time 1000: red = the
// pixel's x over the size drawn to, green = its y, blue = the time input as that tool counts
// it, scaled to 0.25 for one second.
struct Fixture {
    // Printed when an expectation fails, and also compared with "Bonzomatic" in the test below to
    // choose the expected stderr, so renaming that entry means changing the test too.
    const char* name;
    std::string source;
};
// Terms worth zero exercise a tool's syntax without moving the colour: in the Shadertoy entry 6u &
// 3u is 2, so float(bits - 2u) adds 0, as do sin(0.0) and tanh(0.0); the Sandbox entry multiplies
// mouse and fwidth by 0.0. Bonzomatic's texture read adds black, because no image is given. All
// entries can therefore share one set of expected pixels.
const Fixture kFixtures[] = {
    {"Shadertoy",
     "// shader by someone\n"
     "const float k = sin(0.0);  // const from a built-in call, as GLSL ES 3.00 allows\n"
     "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
     "    uint bits = 6u & 3u;\n"
     "    vec2 uv = fragCoord / iResolution.xy;\n"
     "    fragColor = vec4(uv, iTime / 4.0 + k + tanh(0.0) + float(bits - 2u), 0.2);\n"
     "}\n"},
    {"GLSL Sandbox",
     "#extension GL_OES_standard_derivatives : enable\n"
     "#ifdef GL_ES\nprecision mediump float;\n#endif\n"
     "uniform float time;\nuniform vec2 mouse;\nuniform vec2 resolution;\n"
     "void main(void) {\n"
     "    vec2 p = gl_FragCoord.xy / resolution.xy + mouse * 0.0;\n"
     "    gl_FragColor = vec4(p, time / 4.0 + fwidth(p.x) * 0.0, 1.0);\n"
     "}\n"},
    {"The Book of Shaders",
     "#ifdef GL_ES\nprecision mediump float;\n#endif\n"
     "uniform vec2 u_resolution;\nuniform vec2 u_mouse;\nuniform float u_time;\n"
     "void main() {\n"
     "    vec2 st = gl_FragCoord.xy / u_resolution;\n"
     "    gl_FragColor = vec4(st, u_time / 4.0, 1.0);\n"
     "}\n"},
    {"Bonzomatic",
     "#version 410 core\n\n"
     "uniform float fGlobalTime; // in seconds\n"
     "uniform vec2 v2Resolution; // viewport resolution (in pixels)\n"
     "uniform sampler2D texNoise;\n"
     "layout(location = 0) out vec4 out_color;\n"
     "void main(void) {\n"
     "    vec2 uv = vec2(gl_FragCoord.x / v2Resolution.x, gl_FragCoord.y / v2Resolution.y);\n"
     "    out_color = vec4(uv, fGlobalTime / 4.0, 1.0) + texture(texNoise, uv);\n"
     "}\n"},
    {"WebGL 2",
     "#version 300 es\nprecision highp float;\n"
     "uniform float u_time;\nuniform vec2 u_resolution;\n"
     "out vec4 colour;\n"
     "void main() { colour = vec4(gl_FragCoord.xy / u_resolution, u_time / 4.0, 1.0); }\n"},
};

// Runs each fixture twice, first through --check for its messages and then through --render for
// its pixels. A tool's input that was accepted but fed the wrong value would pass the first run
// and fail the second.
TEST(Dialects, EachHomeToolsInputsCarryTheirMeaning) {
    const std::string dir = enter_temp_dir();
    for (const Fixture& f : kFixtures) {
        // The name matters: the commands below give no shader, and the expected messages begin
        // with shader.fs. Each fixture overwrites the one before it.
        write_file(dir + "/shader.fs", f.source);
        // No warning for any tool's inputs; only Bonzomatic's image, which is not offered.
        const Outcome check = run_without_display(dir, {"--check"});
        EXPECT_EQ(check.status, 0) << f.name << "\n" << check.err;
        // The whole of stderr is compared, so one extra warning fails the test. In 5:19 both
        // numbers count from 1: the sampler is declared on the fifth line, and "uniform sampler2D
        // " takes 18 columns before texNoise.
        EXPECT_EQ(check.err, std::string(f.name) == "Bonzomatic"
                                 ? "shader.fs:5:19: warning: sampler 'texNoise' is not one the "
                                   "workbench gives an image: as in GL, it reads texture unit 0 "
                                   "(iChannel0's image, or black)\n"
                                 : "")
            << f.name;
        const Outcome run = run_without_display(dir, {"--render", "a.png", "--time", "1000", "--size", "64x32"});
        // Has to stop the test rather than carry on: a.png is reused by every fixture, so after a
        // failed render the picture of the previous fixture would be read and could pass.
        ASSERT_EQ(run.status, 0) << f.name << "\n" << run.err;
        const Image image = read_png(dir + "/a.png");
        ASSERT_EQ(image.width, 64) << f.name;
        // Corners: PNG rows run top down, so (0, 0) is the top left pixel, centre (0.5, 31.5).
        EXPECT_TRUE(near_colour(image.at(0, 0), Rgba{2, 251, 64, 255}, 2))
            << f.name << ": " << image.at(0, 0).r << "," << image.at(0, 0).g << "," << image.at(0, 0).b;
        // The opposite corner has its centre at (63.5, 0.5): red is 63.5 / 64 * 255 = 253 and
        // green 0.5 / 32 * 255 = 4. Together with the first corner this catches a flipped axis or
        // a wrong size, which a single pixel might miss.
        EXPECT_TRUE(near_colour(image.at(63, 31), Rgba{253, 4, 64, 255}, 2)) << f.name;
    }
}

// Each input is scaled so that its right value gives 0.5, which is stored as 128: 0 + 0.5 for the
// frame number, 1/60 * 60 * 0.5 for the frame's length, and 60 / 120 for the rate.
TEST(Dialects, FrameInputsOfARender) {
    // A render is frame 0, a sixtieth of a second long, at 60 frames a second.
    const std::string dir = enter_temp_dir();
    // The inputs with no colour of their own are tested in the if: one wrong value among the
    // sample rate, the pixel aspect and the year turns the pixel black, so the single comparison
    // below covers them too.
    write_file(dir + "/shader.fs",
               "void mainImage(out vec4 c, in vec2 f) {\n"
               "  c = vec4(float(iFrame) + 0.5, iTimeDelta * 60.0 * 0.5, iFrameRate / 120.0, 1.0);\n"
               "  if (iSampleRate != 44100.0 || iResolution.z != 1.0 || iDate.x < 2000.0) c = vec4(0.0);\n"
               "}\n");
    ASSERT_EQ(run_without_display(dir, {"--render", "a.png", "--size", "2x2"}).status, 0);
    EXPECT_TRUE(near_colour(read_png(dir + "/a.png").at(0, 0), Rgba{128, 128, 128, 255}));
}

// Calls prepare_shader directly, without starting a process, because the matter here is the text
// that is handed on and not what it draws.
TEST(Dialects, WebGL1SourcesAreCompiledAsGLSLES100) {
    // The first source has a precision statement outside any #ifdef. The second guards it with
    // GL_ES but has an #extension line; the same guarded block without that line is expected to
    // stay native in TheWorkbenchsOwnShadersGoToTheDriverAsTheyAre. A change to how dialects are
    // told apart has to satisfy both tests.
    for (const std::string& source :
         {std::string("precision mediump float;\nvoid main(){gl_FragColor=vec4(1.0);}"),
          std::string("#extension GL_OES_standard_derivatives : enable\n#ifdef GL_ES\nprecision "
                      "mediump float;\n#endif\nvoid main(){gl_FragColor=vec4(fwidth(1.0));}")}) {
        const PreparedShader prepared = prepare_shader(source);
        EXPECT_FALSE(prepared.native) << source;
        // rfind with position 0 can match at the very start or not at all, so this asks whether
        // the text begins with the version line, which GLSL wants ahead of everything but comments
        // and white space.
        EXPECT_EQ(prepared.fragment.rfind("#version 100\n", 0), 0u) << source;
    }
}

// Preparing a source can put text before or inside the author's lines, so a compiler's position
// has to be mapped back. The cases place the same undeclared name at different depths, behind an
// #iChannel line, a version line or a comment.
TEST(Dialects, BrokenLinesAreTheAuthorsOwn) {
    struct Case {
        const char* name;
        std::string source;
        // Columns count characters from 1, and a tab is one character: in the WebGL 2 case "\to =
        // vec4(" fills columns 1 to 10, so nope is at 11.
        std::string first;  // the first line of stderr
    } cases[] = {
        {"Shadertoy", "void mainImage(out vec4 c, in vec2 f) {\n  c = vec4(nope);\n}\n",
         "shader.fs:2:12: error: `nope' undeclared"},
        {"Shadertoy with an #iChannel line",
         "#iChannel0 \"file://none.png\"\nvoid mainImage(out vec4 c, in vec2 f) {\n  c = vec4(nope);\n}\n",
         "shader.fs:3:12: error: `nope' undeclared"},
        {"GLSL Sandbox", "#ifdef GL_ES\nprecision mediump float;\n#endif\nvoid main() {\n  gl_FragColor = vec4(nope);\n}\n",
         "shader.fs:5:23: error: `nope' undeclared"},
        {"Bonzomatic", "#version 410 core\nout vec4 o;\nvoid main() {\n    o = vec4(nope);\n}\n",
         "shader.fs:4:14: error: `nope' undeclared"},
        {"WebGL 2", "#version 300 es\nprecision highp float;\nout vec4 o;\nvoid main() {\n\to = vec4(nope);\n}\n",
         "shader.fs:5:11: error: `nope' undeclared"},
        {"#version 120", "// old\n#version 120\nvoid main() {\n  gl_FragColor = vec4(nope);\n}\n",
         "shader.fs:4:23: error: `nope' undeclared"},
    };
    const std::string dir = enter_temp_dir();
    for (const Case& c : cases) {
        write_file(dir + "/shader.fs", c.source);
        const Outcome run = run_without_display(dir, {"--check"});
        // A shader that does not compile ends with status 1; wrong usage of the command line ends
        // with 2, as ChannelImages expects.
        EXPECT_EQ(run.status, 1) << c.name;
        // The compiler may add further errors that follow from the first, so the rest is left out
        // of the comparison. Without a newline find gives npos and substr takes the whole text, so
        // an empty stderr fails as a plain mismatch.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first) << c.name << "\n" << run.err;
    }
}

// The counterpart of the preparation tests: a source that is already in the workbench's dialect
// must pass through byte for byte. The third one names mainImage and #version inside a comment, so
// a plain text search for those words would misjudge it.
TEST(Dialects, TheWorkbenchsOwnShadersGoToTheDriverAsTheyAre) {
    const std::string sources[] = {
        read_file(ORVALIS_SOURCE_DIR "/examples/shader.fs"),
        "uniform float t;varying vec3 org,dir;void main(){gl_FragColor=vec4(t);}",
        "// a comment naming mainImage and #version\nvoid main(){}",
        // Desktop GLSL skips the precision statement: nothing to fit.
        "#ifdef GL_ES\nprecision mediump float;\n#endif\nvoid main(){gl_FragColor=vec4(1.0);}",
    };
    for (const std::string& source : sources) {
        const PreparedShader prepared = prepare_shader(source);
        EXPECT_TRUE(prepared.native);
        // Checked besides the flag, since a source marked native but altered by even one character
        // would no longer be what the author wrote.
        EXPECT_EQ(prepared.fragment, source);
    }
}

TEST(Dialects, ChannelImages) {
    const std::string dir = enter_temp_dir();
    // A 2 x 2 image: top row red and green, bottom row blue and white.
    ASSERT_EQ(system(("convert -size 1x1 xc:red xc:lime +append \\( -size 1x1 xc:blue xc:white "
                      "+append \\) -append '" + dir + "/ch.png'").c_str()), 0);
    // Begins with the letters of a sound file's header but holds no sound, so neither the
    // extension nor the first four bytes may be enough for it to be accepted.
    write_file(dir + "/noise.wav", "RIFF not an image");
    // One pixel proves two things. The lookup at 0.25 falls on a texel's centre in a 2 x 2 image,
    // so filtering mixes in no neighbour and it gives pure blue; the resolution adds 2 / 8 = 0.25
    // of red, stored as 64. With no image both parts are 0, hence the black cases.
    const std::string body =
        "void mainImage(out vec4 c, in vec2 f) {\n"
        "  c = texture(iChannel1, vec2(0.25)) + vec4(iChannelResolution[1].x / 8.0, 0, 0, 0);\n"
        "}\n";
    struct Case {
        const char* name;
        std::string header;
        std::vector<std::string> args;
        Rgba colour;
        // All that --check may write to stderr. In "the command line wins" it is empty although
        // the header names a file that cannot be loaded: a channel given by option must not bring
        // a warning about the line it replaces.
        std::string err;
    } cases[] = {
        // Shadertoy shows images the right way up: (0.25, 0.25) is the bottom left texel.
        {"from a line", "#iChannel1 \"file://ch.png\"\n", {}, Rgba{64, 0, 255, 255}, ""},
        {"from the command line", "", {"--channel", "1=ch.png"}, Rgba{64, 0, 255, 255}, ""},
        {"the command line wins", "#iChannel1 \"file://noise.wav\"\n", {"--channel", "1=ch.png"},
         Rgba{64, 0, 255, 255}, ""},
        {"a file of no kind is black, with one warning", "#iChannel1 \"file://noise.wav\"\n", {},
         Rgba{0, 0, 0, 255},
         "shader.fs:1:1: warning: #iChannel1: cannot load 'noise.wav' (not a PNG, JPEG or HDR picture, a "
         "volume, a video or a sound); "
         "the channel is black\n"},
        {"a path of the author's own machine", "#iChannel1 \"file:///home/author/tex.png\"\n", {},
         Rgba{0, 0, 0, 255},
         "shader.fs:1:1: warning: #iChannel1: cannot load '/home/author/tex.png' (No such file or "
         "directory); the channel is black\n"},
        {"no image at all", "", {}, Rgba{0, 0, 0, 255},
         "shader.fs: warning: 'iChannel1' is sampled but has no image (give one with --channel "
         "1=IMAGE.png): it is black\n"},
    };
    // The check supplies the messages and the render the colour, and both get the same options. A
    // channel without a usable image is a warning, so both runs must still end with status 0.
    for (const Case& c : cases) {
        write_file(dir + "/shader.fs", c.header + body);
        std::vector<std::string> check{"--check"};
        check.insert(check.end(), c.args.begin(), c.args.end());
        const Outcome checked = run_without_display(dir, check);
        EXPECT_EQ(checked.status, 0) << c.name;
        EXPECT_EQ(checked.err, c.err) << c.name;
        std::vector<std::string> render{"--render", "a.png", "--size", "2x2"};
        render.insert(render.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(run_without_display(dir, render).status, 0) << c.name;
        const Rgba got = read_png(dir + "/a.png").at(0, 0);
        EXPECT_TRUE(near_colour(got, c.colour)) << c.name << ": " << got.r << "," << got.g << "," << got.b;
    }
    // An absolute path is taken as it stands, also when the shader is named with a folder.
    mkdir((dir + "/sub").c_str(), 0755);
    // The picture lies in the parent folder and not beside this shader, so a path wrongly joined
    // to the shader's own folder would find nothing and bring a warning.
    write_file(dir + "/sub/shader.fs", "#iChannel1 \"file://" + dir + "/ch.png\"\n" + body);
    const Outcome absolute = run_without_display(dir, {"--check", "sub/shader.fs"});
    EXPECT_EQ(absolute.status, 0);
    EXPECT_EQ(absolute.err, "");
    // An image on the command line that cannot be had is a usage error.
    for (const char* value : {"0=missing.png", "2=noise.wav", "4=ch.png", "x"}) {
        // Four ways to be wrong: a file that does not exist, a file that is no picture, a channel
        // number that is refused although its picture is good, and a value with no equals sign. A
        // bad file named in the shader is a warning, but one asked for on the command line ends
        // the run.
        const Outcome run = run_without_display(dir, {"--render", "a.png", "--channel", value});
        EXPECT_EQ(run.status, 2) << value;
        // Compares just the beginning, because the reason that follows differs from value to
        // value.
        EXPECT_EQ(run.err.rfind("orvalis: --channel", 0), 0u) << run.err;
    }
}

}  // namespace

namespace {

// Sources that other tools run, each with what --check says of it (status and stderr).
TEST(Dialects, SourcesAsOtherToolsWriteThem) {
    // Cases with status 0 must be silent, and cases with status 1 list every line of stderr. Much
    // of that text is the GLSL compiler's own wording, so it may change with the driver even when
    // the positions are right.
    struct Case {
        const char* name;
        // The lowp case shows why columns need mapping: nope is at column 29 as written, but with
        // lowp replaced by highp, one letter longer, the compiler sees it at 30. In the #line
        // cases the error must name the physical line, 3 or 4, and not 50.
        std::string source;
        int status;
        std::string err;
    } cases[] = {
        {"Shadertoy with its own #version 300 es",
         "#version 300 es\nprecision highp float;\nvoid mainImage(out vec4 c, in vec2 p) { c = "
         "vec4(1); }\n",
         0, ""},
        {"Shadertoy with #version 100",
         "#version 100\nprecision mediump float;\nvoid mainImage(out vec4 c, in vec2 p) { c = "
         "vec4(1); }\n",
         0, ""},
        {"Shadertoy declaring its inputs itself",
         "#version 300 es\nprecision highp float;\nuniform vec3 iResolution;\nvoid mainImage(out "
         "vec4 c, in vec2 p) { c = vec4(p / iResolution.xy, 0, 1); }\n",
         0, ""},
        {"the precision block for GL_FRAGMENT_PRECISION_HIGH",
         "#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump "
         "float;\n#endif\nuniform float time;\nvoid main(){gl_FragColor=vec4(time);}\n",
         0, ""},
        {"a macro named c", "#define c 0.5\nvoid mainImage(out vec4 o, in vec2 p) { o = vec4(c); }\n",
         0, ""},
        {"a macro that mentions main",
         "#define ENTRY main()\nvoid mainImage(out vec4 o, in vec2 p) { o = vec4(1); }\n", 0, ""},
        {"a byte-order mark before mainImage",
         "\xEF\xBB\xBFvoid mainImage(out vec4 o, in vec2 p) { o = vec4(1); }\n", 1,
         "shader.fs:1:1: error: the file starts with a UTF-8 byte-order mark, which GLSL does not "
         "allow; save it as UTF-8 without one\n"},
        {"a mainImage the generated main cannot call",
         "\n\nvoid mainImage(out vec4 o, vec2 p, float x) { o = vec4(1); }\n", 1,
         "shader.fs:3: error: no matching function for call to `mainImage(vec4, vec2)'; "
         "candidates are:\nshader.fs:3: error:    void mainImage(vec4, vec2, float)\n"},
        {"#line in a Shadertoy source names the next line",
         "void mainImage(out vec4 c, in vec2 p) {\n#line 50\n  c = vec4(nope);\n}\n", 1,
         "shader.fs:3:12: error: `nope' undeclared\n"
         "shader.fs:3:7: error: cannot construct `vec4' from a non-numeric data type\n"},
        {"#line in a WebGL 1 source names the next line",
         "precision mediump float;\nvoid main() {\n#line 50\n  gl_FragColor = vec4(nope);\n}\n", 1,
         "shader.fs:4:23: error: `nope' undeclared\n"
         "shader.fs:4:18: error: cannot construct `vec4' from a non-numeric data type\n"},
        {"a moved #extension line keeps its own line",
         "#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\n"
         "#extension GL_NOPE : require\nvoid main(){gl_FragColor=vec4(1.0);}\n",
         1, "shader.fs:3: error: extension `GL_NOPE' unsupported in fragment shader\n"},
        {"columns after lowp, compiled as highp",
         "precision lowp float;\nvoid main(){ lowp float x = nope; gl_FragColor=vec4(1.0);}\n", 1,
         "shader.fs:2:29: error: `nope' undeclared\n"},
        {"glslViewer's v_texcoord",
         "#ifdef GL_ES\nprecision mediump float;\n#endif\nvarying vec2 v_texcoord;\n"
         "void main(){gl_FragColor=vec4(v_texcoord,0.0,1.0);}\n",
         0, ""},
        {"a varying the workbench cannot give",
         "#ifdef GL_ES\nprecision mediump float;\n#endif\nvarying vec2 v_texcoord;\n"
         "varying vec3 v_normal;\nvoid main(){gl_FragColor=vec4(v_texcoord,v_normal.x,1.0);}\n",
         1,
         "shader.fs:5:14: error: fragment shader varying v_normal not written by vertex shader "
         "(the workbench gives vec3 org and dir, and vec2 v_texcoord)\n"},
    };
    const std::string dir = enter_temp_dir();
    for (const Case& c : cases) {
        write_file(dir + "/shader.fs", c.source);
        const Outcome run = run_without_display(dir, {"--check"});
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
        // Compared in full and not by its first line, so that follow-up errors are held to the
        // author's line and column as well.
        EXPECT_EQ(run.err, c.err) << c.name;
    }
}

// What such sources draw, read back from --render.
TEST(Dialects, WhatTheyDraw) {
    const std::string dir = enter_temp_dir();
    // A sphere marched in reduced precision speckles where the driver honours it; drawn as a
    // desktop browser draws it, it is exactly the same sphere as in full precision.
    const std::string sphere =
        "precision PRECISION float;\nuniform vec2 resolution;\n"
        "float map(vec3 p){ return length(p - vec3(0.0, 0.0, 5.0)) - 1.0; }\n"
        "void main(){\n"
        "  vec2 uv = (gl_FragCoord.xy * 2.0 - resolution) / resolution.y;\n"
        "  vec3 rd = normalize(vec3(uv, 1.5));\n"
        "  float t = 0.0;\n"
        "  for (int i = 0; i < 128; i++) { float d = map(rd * t); if (d < 0.0001) break; t += d; }\n"
        "  vec3 p = rd * t; vec3 e = vec3(0.001, 0.0, 0.0);\n"
        "  vec3 n = normalize(vec3(map(p + e.xyy) - map(p - e.xyy), map(p + e.yxy) - map(p - e.yxy),"
        " map(p + e.yyx) - map(p - e.yyx)));\n"
        "  gl_FragColor = vec4(t < 20.0 ? n * 0.5 + 0.5 : vec3(0.0), 1.0);\n"
        "}\n";
    // Index 0 is the highp picture, the reference that the other two are compared with.
    std::vector<unsigned char> pixels[3];
    const char* precisions[] = {"highp", "mediump", "lowp"};
    for (int i = 0; i < 3; ++i) {
        // A fresh copy for each round, because the replacement uses up the word PRECISION and a
        // second search in the same string would find nothing. The 9 below is the length of that
        // word.
        std::string source = sphere;
        source.replace(source.find("PRECISION"), 9, precisions[i]);
        write_file(dir + "/shader.fs", source);
        ASSERT_EQ(run_without_display(dir, {"--render", "a.png", "--size", "96x54"}).status, 0);
        pixels[i] = read_png(dir + "/a.png").rgb;
    }
    // No tolerance here: if the reduced precision were honoured, rays near the sphere's edge or
    // the small differences used for its normal could come out differently, and a near match would
    // hide it.
    EXPECT_TRUE(pixels[1] == pixels[0]) << "mediump";
    EXPECT_TRUE(pixels[2] == pixels[0]) << "lowp";

    struct Case {
        const char* name;
        std::string source;
        Rgba colour;  // at the bottom left pixel
    } cases[] = {
        {"Shadertoy with #version 300 es",
         "#version 300 es\nprecision highp float;\nvoid mainImage(out vec4 c, in vec2 p) { c = "
         "vec4(1.0, 0.5, 0.0, 1.0); }\n",
         Rgba{255, 128, 0, 255}},
        // Bonzomatic's template: a 1D and a 2D sampler with no image, each black.
        {"two sampler types without images",
         "#version 410 core\nuniform sampler1D texFFT;\nuniform sampler2D texNoise;\n"
         "layout(location = 0) out vec4 out_color;\nvoid main() { out_color = vec4(1.0, 0.5, 0.0, "
         "1.0) + texture(texFFT, 0.5) + texture(texNoise, vec2(0.5)); }\n",
         Rgba{255, 128, 0, 255}},
        // WebGL zero-initialises locals; shaders from the web count on it.
        {"locals read before they are written",
         "void mainImage(out vec4 c, in vec2 p) {\n  float x;\n  for (int i = 0; i < 3; i++) x += "
         "0.25;\n  vec3 v;\n  v.x += 0.5;\n  c = vec4(x, v.x, 0.0, 1.0);\n}\n",
         Rgba{191, 128, 0, 255}},
        // 0-1 across the image: the bottom left pixel's centre of 4 x 4 is at 1/8.
        {"v_texcoord", "varying vec2 v_texcoord;\nvoid main(){gl_FragColor=vec4(v_texcoord,1.0,1.0);}\n",
         Rgba{32, 32, 255, 255}},
    };
    for (const Case& c : cases) {
        write_file(dir + "/shader.fs", c.source);
        const Outcome run = run_without_display(dir, {"--render", "a.png", "--size", "4x4"});
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.err;
        // Rows run from the top down, so row 3 of 4 is the bottom one. For the locals case three
        // additions of 0.25 to a zeroed x give 0.75, stored as 191; a leftover value in x or v.x
        // would shift red or green.
        const Rgba got = read_png(dir + "/a.png").at(0, 3);
        EXPECT_TRUE(near_colour(got, c.colour)) << c.name << ": " << got.r << "," << got.g << "," << got.b;
    }
}

// Shadertoy's entry point written through macros is found after them: the source is
// Shadertoy's, and a message about the generated main names the line where it is defined.
TEST(Dialects, AnEntryPointWrittenThroughAMacroIsFound) {
    const PreparedShader prepared = prepare_shader(
        "#define Main void mainImage(out vec4 Q, in vec2 U)\n#define M2 Main\n\nM2 {\n  Q = vec4(1.0);\n}\n");
    EXPECT_TRUE(prepared.shadertoy);
    EXPECT_EQ(prepared.mapping.entry_line, 4);
    // A main of its own through a macro is a main: the source is the workbench's own.
    EXPECT_FALSE(prepare_shader("#define ENTRY main\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n"
                                "void ENTRY() { gl_FragColor = vec4(1.0); }\n")
                     .shadertoy);
    const std::string dir = enter_temp_dir();
    // Goes further than the calls above: recognising the entry point is not enough, the main
    // generated for it must also compile and call it.
    write_file(dir + "/shader.fs",
               "#define Main void mainImage(out vec4 Q, in vec2 U)\nMain {\n  Q = vec4(1.0, 0.5, 0.0, 1.0);\n}\n");
    const Outcome run = run_without_display(dir, {"--render", "a.png", "--size", "2x2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(near_colour(read_png(dir + "/a.png").at(0, 0), Rgba{255, 128, 0, 255}));
}

// WebGL zeroes every local, arrays and structs too: read before they are written they are
// zero in each dialect the workbench prepares; --check names those it cannot zero, and in
// the workbench's own dialect, given to the driver as written, those left to the driver.
TEST(Dialects, LocalArraysAndStructsAreZeroed) {
    // Every case reads or adds to elements that nothing has assigned, so its colour is right only
    // if they start at zero. In the first, b[1] becomes 0.5, s.a becomes 0.25 and s.b.x + 0.75
    // stays 0.75: 128, 64 and 191.
    struct Case {
        const char* name;
        // In the WebGL 1 case the whole colour is multiplied by p[0].k, which is 1 if it started
        // at 0, so a stray value there spoils every component. In the switch case the picture is 4
        // pixels high, so int(u.y) / 8 is 0 for every pixel and case 0 is taken.
        std::string source;
        Rgba colour;
    } cases[] = {
        {"Shadertoy: an array and a struct",
         "struct S { float a; vec3 b; };\n"
         "void mainImage(out vec4 o, in vec2 u) {\n"
         "    float b[3]; b[1] += 0.5;\n    S s; s.a += 0.25;\n"
         "    o = vec4(b[1], s.a, s.b.x + 0.75, 1.0);\n}\n",
         Rgba{128, 64, 191, 255}},
        {"WebGL 1: arrays of structs of arrays, a constant's size, several names",
         "precision mediump float;\nstruct P { vec2 q[2]; int k; };\nconst int N = 3;\n"
         "void main() {\n    float a[N], b = 0.0, c[2];\n    P p[2];\n"
         "    a[2] += 0.25; c[1] += 0.5; p[1].q[1].y += 0.75; p[0].k += 1;\n"
         "    gl_FragColor = vec4(a[2] + b, c[1], p[1].q[1].y, 1.0) * float(p[0].k);\n}\n",
         Rgba{64, 128, 191, 255}},
        {"a struct declared in the function, a switch's case, macros for types",
         "#define V highp vec3\n#define W Wrapped\nstruct Wrapped { V v[2]; };\n"
         "void mainImage(out vec4 o, in vec2 u) {\n    struct L { float v[2]; };\n    L l; W w;\n"
         "    switch (int(u.y) / 8) { case 0: uvec2 t[2]; o.r = float(t[1].x + 1u) * 0.5; break; }\n"
         "    l.v[1] += 0.25; o.g = l.v[1]; o.b = w.v[1].z + 0.75; o.a = 1.0;\n}\n",
         Rgba{128, 64, 191, 255}},
        {"#version 300 es: an array type",
         "#version 300 es\nprecision highp float;\nout vec4 o;\n"
         "void main() { float[2] a; bool f[2]; a[1] += 0.5; o = vec4(a[1], f[1] ? 1.0 : 0.25, 0.0, 1.0); }\n",
         Rgba{128, 64, 0, 255}},
    };
    const std::string dir = enter_temp_dir();
    for (const Case& c : cases) {
        write_file(dir + "/shader.fs", c.source);
        const Outcome check = run_without_display(dir, {"--check"});
        EXPECT_EQ(check.status, 0) << c.name << "\n" << check.err;
        // Silence counts as much as the colour below: memory may happen to hold zeros, but a
        // warning would show that the preparation had given up on some local.
        EXPECT_EQ(check.err, "") << c.name;
        const Outcome run = run_without_display(dir, {"--render", "a.png", "--size", "4x4"});
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.err;
        // The colours do not depend on the position, so one pixel inside the picture is enough.
        const Rgba got = read_png(dir + "/a.png").at(1, 1);
        EXPECT_TRUE(near_colour(got, c.colour)) << c.name << ": " << got.r << "," << got.g << "," << got.b;
    }
    // What is not zeroed is named by the check.
    struct Named {
        // Each source holds something the preparation either leaves alone or has to follow with
        // care. They are checked and not drawn, since a local that is not zeroed has no colour to
        // expect.
        const char* source;
        // The full stderr, empty where no warning is due. The position names what stands in the
        // way: the local itself in the first and last cases, but the macro's name in the FOR case.
        const char* warning;
    } named[] = {
        {"void main() {\n  float a[3];\n  gl_FragColor = vec4(a[1]);\n}\n",
         "shader.fs:2:9: warning: local 'a' is not zeroed (the workbench's own dialect goes to the "
         "driver as written, which zeroes only scalars, vectors and matrices): read before it is "
         "written, it holds whatever the driver leaves\n"},
        // Blocks opened and closed by object-like macros are followed; a function-like
        // macro that opens one hides where functions end, and nothing is put in.
        {"#define BEGIN {\n#define END }\nvoid f() BEGIN float a[2]; END\nfloat g[2];\n"
         "void mainImage(out vec4 o, in vec2 u) { o = vec4(1.0); }\n",
         ""},
        {"#define FOR(n) for (int i = 0; i < n; i++) {\nfloat g[2];\n"
         "void mainImage(out vec4 o, in vec2 u) { float s[2]; FOR(3) s[0] += 0.1; } o = vec4(s[0]); }\n",
         "shader.fs:1:9: warning: local arrays and structs are not zeroed here: this macro opens "
         "or closes a block, which hides where functions end\n"},
        // A struct declared by a function-like macro: its parts are not known here.
        {"#define DECLARE(N) struct N { float d; };\nDECLARE(Hit)\n"
         "void mainImage(out vec4 o, in vec2 u) { Hit r; o = vec4(1.0); }\n",
         "shader.fs:3:45: warning: local 'r' is not zeroed (the workbench cannot tell its type's "
         "parts): read before it is written, it holds whatever the driver leaves\n"},
    };
    for (const Named& n : named) {
        write_file(dir + "/shader.fs", n.source);
        const Outcome check = run_without_display(dir, {"--check"});
        // An unzeroed local is legal GLSL, so the check warns and still succeeds.
        EXPECT_EQ(check.status, 0) << n.source << "\n" << check.err;
        EXPECT_EQ(check.err, n.warning) << n.source;
    }
}

TEST(Dialects, ChannelLinesTakeTheQuotedPathAlone) {
    const PreparedShader prepared = prepare_shader(
        "#iChannel0 \"file://quad.png\" // noise\n#iChannel1 \"file://a b.png\"\n"
        "#iChannel2 file://bare.png  \nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(1); }\n");
    EXPECT_EQ(prepared.channel_path[0], "quad.png");
    EXPECT_EQ(prepared.channel_path[1], "a b.png");
    EXPECT_EQ(prepared.channel_path[2], "bare.png");
}

// The channels' lines read alone (for loading their images) are the ones the preparation takes:
// a line of a "#preset" block is a preset's value to both, whatever it looks like.
TEST(Dialects, ChannelLinesReadAloneAreThePreparations) {
    // The first source has a path and a filter setting for one channel. The others put channel
    // lines inside a "#preset" block, once with a setting and once with a path, and the last adds
    // a real channel line after the block, which has to be picked up again.
    const char* const sources[] = {
        "#iChannel0 \"file://a.png\"\n#iChannel0::MinFilter \"Nearest\"\nvoid main(){}\n",
        "uniform float Gain; slider[0,1,2]\n#preset Sharp\n"
        "#iChannel0::MinFilter \"NearestMipMapNearest\"Gain = 0.6\n#endpreset\nvoid main(){}\n",
        "#preset Far\n#iChannel1 \"file://b.png\" Gain = 2\n#endpreset\n"
        "#iChannel2 \"file://c.png\"\nvoid main(){}\n",
    };
    for (const char* source : sources) {
        const PreparedShader prepared = prepare_shader(source);
        const PreparedShader alone = read_channel_lines(source);
        // Goes through every channel and not just those named in the source, so a preset's line
        // taken for a real one by either reader shows up as a difference.
        for (int i = 0; i < kChannelCount; ++i) {
            EXPECT_EQ(alone.channel_path[i], prepared.channel_path[i]) << source;
            EXPECT_EQ(alone.channel_line[i], prepared.channel_line[i]) << source;
            EXPECT_EQ(alone.channel_settings[i], prepared.channel_settings[i]) << source;
        }
    }
}

// The CRC of a PNG chunk's type and data.
unsigned chunk_crc(const std::string& bytes) {
    // Starts with all bits set and is inverted at the end, as PNG's CRC-32 requires. With no bytes
    // at all the two steps cancel and the result is 0.
    unsigned crc = 0xFFFFFFFFu;
    // The loop variable is unsigned char on purpose: where char is signed, a byte such as 0x89
    // would widen to 0xFFFFFF89 and flip the upper 24 bits of the sum as well.
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // Works through the byte's 8 bits, lowest first. 0u - (crc & 1u) is all ones when the
        // lowest bit is set and 0 otherwise, so the polynomial is mixed in exactly when a one is
        // shifted out, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// A PNG chunk: length, type, data and CRC.
std::string chunk(const std::string& type, const std::string& data) {
    // Writes four bytes with the highest first, the order PNG uses: 13 becomes 0, 0, 0, 13. The
    // shifts bind tighter than the &, so each byte is shifted down before it is masked.
    auto be32 = [](unsigned v) {
        return std::string{char(v >> 24), char(v >> 16 & 255), char(v >> 8 & 255), char(v & 255)};
    };
    // The length counts the data alone, while the CRC covers type and data but not the length. An
    // empty chunk such as IEND therefore has length 0 and still carries a CRC over its type.
    return be32(static_cast<unsigned>(data.size())) + type + data + be32(chunk_crc(type + data));
}

TEST(Dialects, AnImageThatLiesAboutItsSizeIsRefusedUnread) {
    const std::string dir = enter_temp_dir();
    // A well-formed header claiming 16384 x 16384 RGBA, a few bytes of data, and the end.
    const std::string header = std::string("\0\0\x40\0\0\0\x40\0\x08\x06\0\0\0", 13);
    // The byte counts are passed explicitly because a literal holding zero bytes would otherwise
    // be cut at the first of them. The chunks carry correct CRCs, so the refusal has to come from
    // the claimed size and not from a damaged chunk.
    write_file(dir + "/lie.png", std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
                                     chunk("IDAT", std::string("\x78\x9c\x03\0\0\0\0\x01", 8)) +
                                     chunk("IEND", ""));
    write_file(dir + "/shader.fs", "#iChannel0 \"file://lie.png\"\n"
                                   "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p); }\n");
    // At four bytes a pixel the claim comes to 16384 * 16384 * 4 bytes, one gibibyte, against 8
    // bytes of image data. The reason is kept in one string because both ways of naming the
    // picture must give it.
    const std::string why = "too small for the 16384x16384 pixels it claims";
    const Outcome line = run_without_display(dir, {"--check"});
    EXPECT_EQ(line.status, 0);
    EXPECT_EQ(line.err, "shader.fs:1:1: warning: #iChannel0: cannot load 'lie.png' (" + why +
                            "); the channel is black\n");
    // The same picture given as an option: now it is a usage error with status 2, where the line
    // in the shader brought a warning and a black channel.
    const Outcome option = run_without_display(dir, {"--check", "--channel", "0=lie.png"});
    EXPECT_EQ(option.status, 2);
    EXPECT_NE(option.err.find(why), std::string::npos) << option.err;
}

// In a render the date inputs follow the frame's time from --date (by default 2000-01-01,
// midnight), so split runs of a sequence give the same frames byte for byte.
TEST(Dialects, RenderDatesFollowTheFrameTime) {
    const std::string dir = enter_temp_dir();
    // The month counts from 0, hence the + 1.0. The two pixels have their centres at 0.5 and 1.5,
    // so the test against 1.0 gives the left one the date and the right one the seconds.
    write_file(dir + "/shader.fs",
               "void mainImage(out vec4 c, in vec2 p) {\n"
               "  c = vec4((iDate.x - 2000.0) / 100.0, (iDate.y + 1.0) / 12.0, iDate.z / 31.0,\n"
               "           1.0);\n"
               "  if (p.x > 1.0) c = vec4(fract(iDate.w / 10.0), fract(iDate.w * 10.0), 0, 1);\n"
               "}\n");
    struct Case {
        // Added to --time 1000, which moves the clock on by one second. From 2026-12-31T23:59:59.5
        // that crosses into 2027: 27 / 100 * 255 = 69 for the year, month and day back at 21 and
        // 8, and 0.5 s / 10 * 255 = 13 in the other pixel.
        std::vector<std::string> args;
        Rgba date;     // pixel 0: year past 2000, month, day
        Rgba seconds;  // pixel 1: the seconds of the day
    } cases[] = {
        {{}, Rgba{0, 21, 8, 255}, Rgba{26, 0, 0, 255}},  // t = 1000: 1 s past midnight
        {{"--date", "2026-12-31T23:59:59.5"}, Rgba{69, 21, 8, 255}, Rgba{13, 0, 0, 255}},
        {{"--date", "2024-02-28T23:59:59"}, Rgba{61, 43, 239, 255}, Rgba{0, 0, 0, 255}},  // leap day
    };
    // The leap day case carries 28 February 2024 over to the 29th and not to 1 March: 2 / 12 * 255
    // = 43 for the month and 29 / 31 * 255 = 239 for the day.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--render", "a.png", "--size", "2x1", "--time", "1000"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = run_without_display(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Image image = read_png(dir + "/a.png");
        EXPECT_TRUE(near_colour(image.at(0, 0), c.date, 2))
            << image.at(0, 0).r << "," << image.at(0, 0).g << "," << image.at(0, 0).b;
        EXPECT_TRUE(near_colour(image.at(1, 0), c.seconds, 2))
            << image.at(1, 0).r << "," << image.at(1, 0).g << "," << image.at(1, 0).b;
    }
    // Neither run gives a date, so both use the default one. If the machine's clock leaked into
    // the picture, the two runs would differ, since they happen at different moments.
    const Outcome whole = run_without_display(dir, {"--render", "w-%d.png", "--frames", "3", "--size", "2x1"});
    const Outcome split = run_without_display(dir, {"--render", "s-%d.png", "--frames", "1", "--first-frame",
                                            "2", "--size", "2x1"});
    ASSERT_EQ(whole.status + split.status, 0) << whole.err << split.err;
    // Frame 2 is the last of the three in the first run and the sole one in the second. The files
    // themselves are compared, so the encoding must agree as well as the pixels.
    EXPECT_EQ(read_file(dir + "/w-2.png"), read_file(dir + "/s-2.png"));
    // 2026 is no leap year, so this day does not exist. It is refused as wrong usage and not
    // carried over to 1 March.
    EXPECT_EQ(run_without_display(dir, {"--render", "a.png", "--date", "2026-02-29"}).status, 2);
}

}  // namespace
