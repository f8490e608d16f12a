// The headless companions: driver logs in compiler form, `orvalis --check` and
// `orvalis --render`, run as processes without a display (they must need no X server).
#include "tests/test_support.h"
#include "workbench/driver_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(DriverLog, TranslatesEachDriversForm) {
    struct Case {
        const char* name;
        std::string log;
        bool failed;
        std::vector<std::string> lines;
    } cases[] = {
        {"mesa", "0:12(5): error: `x' undeclared\n0:3(1): warning: unused\n", true,
         {"a.fs:12:5: error: `x' undeclared", "a.fs:3:1: warning: unused"}},
        {"mesa preprocessor", "0:1(2): preprocessor error: #error boom\n", true,
         {"a.fs:1:2: error: #error boom"}},
        {"nvidia", "0(12) : error C0000: syntax error, unexpected '}'\n"
                   "0(3) : warning C7022: unrecognized profile specifier\n",
         true,
         {"a.fs:12: error: syntax error, unexpected '}' [C0000]",
          "a.fs:3: warning: unrecognized profile specifier [C7022]"}},
        {"amd", "ERROR: 0:7: 'foo' : undeclared identifier \nERROR: 1 compilation errors.  No code generated.\n",
         true, {"a.fs:7: error: 'foo' : undeclared identifier ", "a.fs: error: 1 compilation errors.  No code generated."}},
        {"link log", "error: unresolved reference to function `colour'\n", true,
         {"a.fs: error: unresolved reference to function `colour'"}},
        {"other line of a failed step", "fragment shader lacks `main'\n", true,
         {"a.fs: error: fragment shader lacks `main'"}},
        {"other line of a step that passed", "some note\r\n\n  \n", false,
         {"a.fs: warning: some note"}},
        {"empty", "", true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translate_driver_log(c.log, "a.fs", c.failed), c.lines) << c.name;
}

TEST(DriverLog, MesaColumnsAreMappedBackOntoTheSource) {
    // Mesa counts columns after its preprocessor made every blank run and comment one space.
    struct Case {
        std::string line;
        int collapsed, column;
    } cases[] = {
        {"float y = 1;", 1, 1},
        {"  float y = 1;", 2, 3},
        {"\t\tx = a  +   b;", 10, 14},         // "b" after runs of two and three blanks
        {"x = /* note */ b;", 5, 16},           // a comment is one space
        {"x=1; // to the end", 5, 5},
        {"", 3, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(source_column(c.line, c.collapsed), c.column) << c.line;
    const std::string source = "void main(){\n    gl_FragColor = vec4(nope);\n}\n";
    EXPECT_EQ(translate_driver_log("0:2(22): error: `nope' undeclared\n", "s.fs", true, &source),
              std::vector<std::string>{"s.fs:2:25: error: `nope' undeclared"});
}

// Runs orvalis with args in dir, without a display; returns the exit status and stderr.
struct Outcome {
    int status;
    std::string out, err;
};
Outcome run_orvalis(const std::string& dir, const std::vector<std::string>& args) {
    const int pid = start_process(ORVALIS_BINARY, dir, dir + "/err.txt", false, args,
                                  dir + "/out.txt");
    const int status = wait_process(pid, 120);
    return Outcome{status, read_file(dir + "/out.txt"), read_file(dir + "/err.txt")};
}

TEST(Check, BrokenShadersAreReportedAtTheirLineAndColumn) {
    struct Case {
        const char* name;
        std::string source;
        std::string first_line;  // the first message, exactly
    } cases[] = {
        {"undeclared, indented",
         "void main(){\n    gl_FragColor = vec4(nope);\n}\n",
         "s.fs:2:25: error: `nope' undeclared"},
        {"type mismatch at a line start", "void main(){\nfloat y = 1;\n}\n",
         "s.fs:2:1: error: initializer of type int cannot be assigned to variable of type float"},
        {"syntax error", "void main(){\n\tfloat y = 1.0\n}\n",
         "s.fs:3:1: error: syntax error, unexpected '}', expecting ',' or ';'"},
        {"after a comment", "void main(){\n  /* a b */ gl_FragColor = vec4(no_way);\n}\n",
         "s.fs:2:33: error: `no_way' undeclared"},
        {"preprocessor", "#version 110\n  #error stop here\nvoid main(){}\n",
         "s.fs:2:3: error: #error stop here"},
        {"link only", "vec4 colour();\nvoid main(){gl_FragColor=colour();}\n",
         "s.fs: error: unresolved reference to function `colour'"},
    };
    const std::string dir = enter_temp_dir();
    for (const Case& c : cases) {
        write_file(dir + "/s.fs", c.source);
        const Outcome run = run_orvalis(dir, {"--check", "s.fs"});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line) << c.name << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.name;
    }
}

TEST(Check, ContractMistakesAreWarnedAbout) {
    struct Case {
        const char* name;
        std::string source;
        int status;
        std::vector<std::string> lines;  // all of stderr, line by line
    } cases[] = {
        {"all nine, right types",
         "uniform float t,r,step,ganma,_far;uniform int beat;uniform vec3 camera_pos,light;"
         "uniform vec2 resolution;varying vec3 org,dir;void main(){gl_FragColor=vec4(t+r+step+"
         "ganma+_far+float(beat)+camera_pos.x+light.x+resolution.x+org.x+dir.x);}",
         0, {}},
        {"beat as a float",
         "uniform float beat;\nvoid main(){gl_FragColor=vec4(beat);}\n", 0,
         {"s.fs:1:15: warning: uniform 'beat' is declared float, but the workbench sends int: "
          "it is never set"}},
        {"camera_pos as a vec2",
         "uniform vec2 camera_pos;\nvoid main(){gl_FragColor=vec4(camera_pos,0,1);}\n", 0,
         {"s.fs:1:14: warning: uniform 'camera_pos' is declared vec2, but the workbench sends "
          "vec3: it is never set"}},
        {"a uniform of its own",
         "uniform float speed;\nvoid main(){gl_FragColor=vec4(speed);}\n", 0,
         {"s.fs:1:15: warning: uniform 'speed' is not one the workbench sets: it stays 0"}},
        {"unused uniforms are not active", "uniform float speed;\nvoid main(){}\n", 0, {}},
        {"dir as a vec2",
         "varying vec2 dir;\nvoid main(){gl_FragColor=vec4(dir,0,1);}\n", 1,
         {"s.fs: error: vertex shader output `dir' declared as type `vec3', but fragment shader "
          "input declared as type `vec2'",
          "s.fs:1:14: warning: varying 'dir' is declared vec2, but the vertex shader hands it "
          "over as vec3"}},
    };
    const std::string dir = enter_temp_dir();
    for (const Case& c : cases) {
        write_file(dir + "/s.fs", c.source);
        const Outcome run = run_orvalis(dir, {"--check", "s.fs"});
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
        std::vector<std::string> lines;
        for (size_t at = 0; at < run.err.size();) {
            const size_t end = run.err.find('\n', at);
            lines.push_back(run.err.substr(at, end - at));
            at = end == std::string::npos ? run.err.size() : end + 1;
        }
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(Check, ExitStatusesAndTheDefaultFile) {
    const std::string dir = enter_temp_dir();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {"missing default file", {"--check"}, 2, "shader.fs: No such file or directory\n"},
        {"missing file", {"--check", "none.fs"}, 2, "none.fs: No such file or directory\n"},
        {"directory", {"--check", "folder"}, 2, "Could not read file: folder.\n"},
        {"fifo", {"--check", "pipe"}, 2, "Could not read file: pipe.\n"},
        {"good default file", {"--check"}, 0, ""},
    };
    mkdir((dir + "/folder").c_str(), 0755);
    mkfifo((dir + "/pipe").c_str(), 0644);
    for (const Case& c : cases) {
        if (c.status == 0) write_file(dir + "/shader.fs", "void main(){gl_FragColor=vec4(1.0);}");
        const Outcome run = run_orvalis(dir, c.args);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
    }
}

// The mean absolute difference per channel between two images of the same size, and the
// share of pixels that differ by more than 16 in some channel.
void compare_images(const Image& a, const Image& b, double* mean, double* far_share) {
    double sum = 0;
    size_t far = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        int worst = 0;
        for (size_t k = 0; k < 3; ++k) {
            const int d = abs(a.rgb[i + k] - b.rgb[i + k]);
            sum += d;
            worst = std::max(worst, d);
        }
        if (worst > 16) ++far;
    }
    *mean = sum / static_cast<double>(a.rgb.size());
    *far_share = static_cast<double>(far) / static_cast<double>(a.rgb.size() / 3);
}

TEST(Render, ExampleMatchesItsGoldenImage) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", read_file(ORVALIS_SOURCE_DIR "/examples/shader.fs"));
    const Outcome run = run_orvalis(dir, {"--render", "out.png", "--time", "1500", "--size", "320x180"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Image rendered = read_png(dir + "/out.png");
    const Image golden = read_png(ORVALIS_SOURCE_DIR "/tests/golden/example-t1500-320x180.png");
    ASSERT_EQ(rendered.width, 320);
    ASSERT_EQ(rendered.height, 180);
    ASSERT_EQ(golden.width, 320);
    ASSERT_EQ(golden.height, 180);
    double mean = 0, far_share = 0;
    compare_images(rendered, golden, &mean, &far_share);
    EXPECT_LT(mean, 1.0);
    EXPECT_LT(far_share, 0.005);
    // Another time is another image: t reaches the shader.
    ASSERT_EQ(run_orvalis(dir, {"--render", "later.png", "--time", "2500", "--size", "320x180"}).status, 0);
    compare_images(read_png(dir + "/later.png"), golden, &mean, &far_share);
    EXPECT_GT(mean, 1.0);
}

TEST(Render, UniformsFollowSetAndTheDefaults) {
    const std::string dir = enter_temp_dir();
    // Red: beat / 8; green: camera_pos.y; blue: t / 1000; the size: resolution stays fixed.
    write_file(dir + "/shader.fs",
               "uniform int beat;uniform vec3 camera_pos;uniform float t;uniform vec2 resolution;"
               "uniform float ganma;void main(){gl_FragColor=vec4(float(beat)/8.0,camera_pos.y,"
               "t/1000.0*ganma,1.0)*(resolution==vec2(1280.0,720.0)?1.0:0.0);}");
    struct Case {
        std::vector<std::string> args;
        Rgba colour;
    } cases[] = {
        {{"--render", "a.png", "--size", "8x4"}, Rgba{32, 0, 0, 255}},
        {{"--render", "a.png", "--size", "8x4", "--set", "beat=4", "--set", "camera_pos=0,0.5,0",
          "--time", "500"},
         Rgba{128, 128, 128, 255}},
        {{"--render", "a.png", "--size", "8x4", "--set", "ganma=0", "--time", "500"},
         Rgba{32, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        const Outcome run = run_orvalis(dir, c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Image image = read_png(dir + "/a.png");
        ASSERT_EQ(image.width, 8);
        ASSERT_EQ(image.height, 4);
        EXPECT_TRUE(near_colour(image.at(3, 2), c.colour))
            << c.args.back() << ": " << image.at(3, 2).r << "," << image.at(3, 2).g << ","
            << image.at(3, 2).b;
    }
}

TEST(Render, BrokenShaderWritesNothingAndKeepsTheOldImage) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/out.png", "an older image");
    write_file(dir + "/shader.fs", "void main(){\n  gl_FragColor = vec4(nope);\n}\n");
    const Outcome run = run_orvalis(dir, {"--render", "out.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "shader.fs:2:23: error: `nope' undeclared\n"
                       "shader.fs:2:18: error: cannot construct `vec4' from a non-numeric data type\n");
    EXPECT_EQ(read_file(dir + "/out.png"), "an older image");
    // An image that cannot be written (its folder is missing) leaves no partial file either.
    write_file(dir + "/shader.fs", "void main(){gl_FragColor=vec4(1.0);}");
    const Outcome unwritable = run_orvalis(dir, {"--render", "no/such/folder/out.png"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err.rfind("orvalis: cannot write no/such/folder/out.png: ", 0), 0u)
        << unwritable.err;
    const Outcome missing = run_orvalis(dir + "/..", {"--render", "x.png"});  // no shader.fs there
    EXPECT_EQ(missing.status, 2);
}

TEST(Render, UsageErrors) {
    const std::string dir = enter_temp_dir();
    struct Case {
        std::vector<std::string> args;
        std::string error;  // the first line of stderr
    } cases[] = {
        {{"--render"}, "orvalis: --render needs OUT.png"},
        {{"--render", "a.png", "--set", "speed=1"}, "orvalis: --set: no uniform named 'speed'"},
        {{"--render", "a.png", "--set", "camera_pos=1,2"},
         "orvalis: --set: camera_pos takes 3 numbers, separated by commas"},
        {{"--render", "a.png", "--set", "r=fast"}, "orvalis: --set: 'fast' is not a number"},
        {{"--render", "a.png", "--set", "beat=2.5"},
         "orvalis: --set: beat takes a whole number, not 2.5"},
        {{"--render", "a.png", "--set", "t=5"}, "orvalis: --set: give t with --time MS"},
        {{"--render", "a.png", "--set", "resolution=1,2"},
         "orvalis: --set: resolution is always 1280,720, as the workbench gives it"},
        {{"--render", "a.png", "--set", "beat"}, "orvalis: --set needs NAME=VALUE, not beat"},
        {{"--render", "a.png", "--size", "0x10"},
         "orvalis: --size: '0x10' is not WIDTHxHEIGHT (1 to 16384)"},
        {{"--render", "a.png", "--time", "-1"},
         "orvalis: --time: '-1' is not a number of milliseconds"},
        {{"--time", "5"}, "orvalis: --time, --size and --set go with --render"},
        {{"--check", "--render", "a.png"}, "orvalis: --render: only one of --watch, --check and --render"},
    };
    for (const Case& c : cases) {
        const Outcome run = run_orvalis(dir, c.args);
        EXPECT_EQ(run.status, 2) << c.error;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.error);
        EXPECT_NE(run.err.find("usage: orvalis"), std::string::npos);
    }
    EXPECT_EQ(access((dir + "/a.png").c_str(), F_OK), -1);
}

}  // namespace
