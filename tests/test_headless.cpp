// The headless companions: driver logs in compiler form, `orvalis --check` and
// `orvalis --render`, run as processes without a display (they must need no X server).
#include "tests/test_support.h"
#include "source/driver_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/sysmacros.h>  // Required for: makedev()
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
        {"Mesa's link log repeats itself after dots",
         "error: fragment shader varying col not written by vertex shader\n.error: fragment shader "
         "varying col not written by vertex shader\n.error: fragment shader varying col not "
         "written by vertex shader\n.",
         true, {"a.fs: error: fragment shader varying col not written by vertex shader"}},
        {"empty", "", true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translate_driver_log(c.log, "a.fs", c.failed), c.lines) << c.name;
}

TEST(DriverLog, MesaPositionsAreMappedBackOntoTheSource) {
    // Mesa numbers lines by "#line" and counts columns after its preprocessor made every run
    // of blanks, comments and joined lines one space and expanded the macros. Each case is
    // what the real driver reported; column 0 means the place cannot be known exactly.
    struct Case {
        const char* name;
        std::string source;
        int reported_line, reported_column;
        int line, column;
    } cases[] = {
        {"line start", "void main(){\nfloat y = 1;\n}\n", 2, 1, 2, 1},
        {"indented", "void main(){\n    gl_FragColor = vec4(nope);\n}\n", 2, 22, 2, 25},
        {"runs of blanks", "{\n\t\tx = a  +   b;\n", 2, 10, 2, 14},
        {"comment on the line", "{\nx = /* note */ b;\n", 2, 5, 2, 16},
        {"multi-line comment", "void main(){\n/* a\n ends */ float b = nope;\n}\n", 2, 12, 3, 20},
        {"two multi-line comments", "void main(){ /* x\n */ /*y\n*/ float b = nope;\n}\n", 1, 24,
         3, 14},
        {"after a multi-line comment", "void main(){\n/* a\n */ float b = 1.0;\n  float x = nope;\n}",
         4, 12, 4, 13},
        {"joined lines", "void main(){\n  float b = 1.0;\\\n  float c = nope;\n}\n", 2, 27, 3, 13},
        {"CR line ends", "void main(){\r  float b = nope;\r}\r", 2, 12, 2, 13},
        {"LF CR line ends", "void main(){\n\r  float b = nope;\n\r}\n\r", 2, 12, 2, 13},
        {"#line before 3.30", "void main(){\n#line 10 3\n  float b = nope;\n}\n", 11, 12, 3, 13},
        {"#line from 3.30", "#version 330\nout vec4 c;\nvoid main(){\n#line 10 3\n  float b = nope;\n}\n",
         10, 12, 5, 13},
        {"after a macro", "#define RED vec4(1.0, 0.0, 0.0, 1.0)\nvoid main() { gl_FragColor = RED * nope; }\n",
         2, 57, 2, 0},
        {"before a macro", "#define RED vec4(1.0)\nvoid main() { nope = RED; }\n", 2, 15, 2, 15},
        {"after __LINE__", "void main(){\n  float b = __LINE__ + nope;\n}\n", 2, 16, 2, 0},
        {"past the line's end", "void main(){}\n", 1, 40, 1, 0},
        {"column 0", "void main(){\n  x = nope;\n}\n", 2, 0, 2, 0},
        {"column below 0 on the first line", "x = nope;\n", 1, -3, 1, 0},
    };
    for (const Case& c : cases) {
        int line = -1, column = -1;
        EXPECT_EQ(mesa_source_position(c.source, c.reported_line, c.reported_column, &line, &column),
                  c.column != 0) << c.name;
        EXPECT_EQ(line, c.line) << c.name;
        EXPECT_EQ(column, c.column) << c.name;
    }
    const std::string source = "void main(){\n    gl_FragColor = vec4(nope);\n}\n";
    EXPECT_EQ(translate_driver_log("0:2(22): error: `nope' undeclared\n", "s.fs", true, &source),
              std::vector<std::string>{"s.fs:2:25: error: `nope' undeclared"});
    const std::string macro = "#define RED vec4(1.0)\nvoid main() { gl_FragColor = RED * nope; }\n";
    EXPECT_EQ(translate_driver_log("0:2(44): error: `nope' undeclared\n", "s.fs", true, &macro),
              std::vector<std::string>{"s.fs:2: error: `nope' undeclared"});
}

TEST(DriverLog, LongNamesAndLogsNeverOverflowTheStack) {
    // A pattern matcher that recursed per character crashed on names of tens of kilobytes.
    const std::string name(2 * 1024 * 1024, 'x');
    const std::string log = "0:1(1): error: `" + name + "' undeclared\n" + name + "\n";
    const std::vector<std::string> lines = translate_driver_log(log, "a.fs", true);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), std::string("a.fs:1:1: error: `' undeclared").size() + name.size());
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
        {"after a multi-line comment", "void main(){\n/* one\n two\n ends */ float b = nope;\n}\n",
         "s.fs:4:20: error: `nope' undeclared"},
        {"after a macro: the line alone",
         "#define RED vec4(1.0, 0.0, 0.0, 1.0)\nvoid main() { gl_FragColor = RED * nope; }\n",
         "s.fs:2: error: `nope' undeclared"},
        {"#line", "void main(){\n#line 10 3\n  float b = nope;\n}\n", "s.fs:3:13: error: `nope' undeclared"},
        {"CR line ends", "void main(){\r  float b = nope;\r}\r", "s.fs:2:13: error: `nope' undeclared"},
        {"byte-order mark", "\xEF\xBB\xBFvoid main(){gl_FragColor=vec4(1.0);}\n",
         "s.fs:1:1: error: the file starts with a UTF-8 byte-order mark, which GLSL does not "
         "allow; save it as UTF-8 without one"},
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
        {"a uniform of its own gets a control",
         "uniform float speed;\nvoid main(){gl_FragColor=vec4(speed);}\n", 0, {}},
        {"an array of its own gets a control for each element",
         "uniform float speeds[2];\nvoid main(){gl_FragColor=vec4(speeds[1]);}\n", 0, {}},
        {"past 16 elements an array's others get none",
         "uniform float speeds[20];\nvoid main(){gl_FragColor=vec4(speeds[19]);}\n", 0,
         {"s.fs:1:15: warning: uniform 'speeds' has 20 elements: the first 16 get controls, the "
          "others keep their initial values"}},
        {"a non-square matrix gets none",
         "#version 120\nuniform mat2x3 m;\nvoid main(){gl_FragColor=vec4(m[1],1);}\n", 0,
         {"s.fs:2:16: warning: uniform 'm' gets no control (a non-square matrix or a double has "
          "none): it keeps its initial value"}},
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

// stderr split into lines.
std::string without_carriage_returns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(Check, HugeCommentsAndNamesNeitherCrashNorHang) {
    // Far past the sizes where a per-character recursive pattern matcher overflowed the stack.
    const std::string dir = enter_temp_dir();
    const std::string comment(4 * 1024 * 1024, 'c');
    write_file(dir + "/s.fs", "uniform float r /* " + comment +
                                  " */;\nvoid main(){gl_FragColor=vec4(r);}\n");
    Outcome run = run_orvalis(dir, {"--check", "s.fs"});
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 300);
    EXPECT_EQ(run.err, "");
    const std::string name(1024 * 1024, 'n');
    write_file(dir + "/s.fs", "void main(){\n  gl_FragColor = vec4(" + name + ");\n}\n");
    run = run_orvalis(dir, {"--check", "s.fs"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("s.fs:2:23: error: `" + name + "' undeclared\n", 0), 0u)
        << run.err.substr(0, 300);
}

TEST(Check, MessagesAreCleanAndComeOnEveryRun) {
    const std::string dir = enter_temp_dir();
    // Mesa's link log repeats an unwritten varying's message behind stray dots; it is given
    // once, at the varying's declaration, with what the workbench gives.
    write_file(dir + "/s.fs", "varying vec3 col;\nvoid main(){gl_FragColor=vec4(col,1.0);}\n");
    Outcome run = run_orvalis(dir, {"--check", "s.fs"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lines_of(run.err), std::vector<std::string>{
                                     "s.fs:1:14: error: fragment shader varying col not written "
                                     "by vertex shader (the workbench gives vec3 org and dir, "
                                     "and vec2 v_texcoord)"});
    // The driver's own warnings, on the first run and again on the next ones (Mesa's disk
    // cache would serve the built shader with an empty log), also after a render.
    write_file(dir + "/shader.fs", "void main(){\n  float x;\n  gl_FragColor = vec4(x);\n}\n");
    const std::string warning = "shader.fs:3:23: warning: `x' used uninitialized\n";
    setenv("MESA_SHADER_CACHE_DIR", dir.c_str(), 1);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(run_orvalis(dir, {"--check"}).err, warning) << i;
    EXPECT_EQ(run_orvalis(dir, {"--render", "a.png", "--size", "4x4"}).status, 0);
    EXPECT_EQ(run_orvalis(dir, {"--check"}).err, warning);
    unsetenv("MESA_SHADER_CACHE_DIR");
}

TEST(Check, NoContextHasAStatusOfItsOwn) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", "void main(){gl_FragColor=vec4(1.0);}");
    // No driver for EGL to load and no display for a window: no context at all.
    setenv("LIBGL_DRIVERS_PATH", (dir + "/no-drivers").c_str(), 1);
    for (const char* mode : {"--check", "--render"}) {
        std::vector<std::string> args{mode};
        if (std::string(mode) == "--render") args.push_back("a.png");
        const Outcome run = run_orvalis(dir, args);
        EXPECT_EQ(run.status, 3) << mode;
        EXPECT_NE(run.err.find("orvalis: no OpenGL compatibility context"), std::string::npos) << run.err;
    }
    unsetenv("LIBGL_DRIVERS_PATH");
    EXPECT_EQ(access((dir + "/a.png").c_str(), F_OK), -1);
}

TEST(Check, NamesBeyondASCII) {
    // On Windows the arguments must arrive as UTF-8, not in the local code page ("??.fs").
    const std::string dir = enter_temp_dir();
    write_file(dir + "/\u65e5\u672c.fs", "void main(){gl_FragColor=vec4(1.0);}");
    write_file(dir + "/shader.fs", "void main(){gl_FragColor=vec4(1.0);}");
    Outcome run = run_orvalis(dir, {"--check", "\u65e5\u672c.fs"});
    EXPECT_EQ(run.status, 0) << run.err;
    run = run_orvalis(dir, {"--render", "\u00e9t\u00e9.png", "--size", "2x2"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_png(dir + "/\u00e9t\u00e9.png").width, 2);
}

TEST(Check, NamesBeyondASCIIOnATerminal) {
    // A console (Windows) shows a message naming a file beyond ASCII with its own letters, not
    // its UTF-8 bytes as letters of a code page ("Ð¾Ñ..."); a redirected stream gets the
    // UTF-8 bytes.
    const std::string dir = enter_temp_dir();
    const std::string name = "\u043e\u0448\u0438\u0431\u043a\u0430";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"--check", name + ".fs"}, 2, name + ".fs: No such file or directory\n"},
        {{"--render", name + "/a.png", "--size", "2x2"}, 1,
         "orvalis: cannot write " + name + "/a.png: No such file or directory\n"},
    };
    write_file(dir + "/shader.fs", "void main(){gl_FragColor=vec4(1.0);}");
    for (const Case& c : cases) {
        const ProcessOutcome shown = run_on_terminal(dir, c.args);
        EXPECT_EQ(shown.status, c.status) << c.message;
        // A console may draw spaces as moves of its cursor: the text is compared without them.
        const auto without_spaces = [](std::string text) {
            text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
            return text;
        };
        EXPECT_NE(without_spaces(shown.err).find(without_spaces(c.message)), std::string::npos)
            << shown.err;
        const Outcome redirected = run_orvalis(dir, c.args);
        std::string err = redirected.err;
        err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
        EXPECT_EQ(err, c.message);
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
        {"a file after --", {"--check", "--", "-dash.fs"}, 2, "-dash.fs: No such file or directory\n"},
        {"the default file after --", {"--check", "--", "shader.fs"}, 0, ""},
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

// The FILE operand names the shader in every mode, also after the options; one only.
TEST(Render, TheShaderFileOperand) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", "void main(){gl_FragColor=vec4(0.0,0.0,0.0,1.0);}");
    write_file(dir + "/scene.frag", "void main(){gl_FragColor=vec4(1.0,1.0,1.0,1.0);}");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--render", "a.png", "--size", "2x2", "scene.frag"},
          std::vector<std::string>{"scene.frag", "--render", "a.png", "--size", "2x2"},
          std::vector<std::string>{"--render", "a.png", "--frames", "1", "--size", "2x2", "--", "scene.frag"}}) {
        const Outcome run = run_orvalis(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(near_colour(read_png(dir + "/a.png").at(0, 0), Rgba{255, 255, 255, 255}));
    }
    const Outcome two = run_orvalis(dir, {"--render", "a.png", "scene.frag", "shader.fs"});
    EXPECT_EQ(two.status, 2);
    EXPECT_EQ(two.err.rfind("orvalis: unexpected argument shader.fs\n", 0), 0u) << two.err;
}

TEST(Render, UniformsFollowSetAndTheDefaults) {
    const std::string dir = enter_temp_dir();
    // Red: beat / 8; green: camera_pos.y; blue: t / 1000; resolution: the image's size.
    write_file(dir + "/shader.fs",
               "uniform int beat;uniform vec3 camera_pos;uniform float t;uniform vec2 resolution;"
               "uniform float ganma;void main(){gl_FragColor=vec4(float(beat)/8.0,camera_pos.y,"
               "t/1000.0*ganma,1.0)*(resolution==vec2(8.0,4.0)?1.0:0.0);}");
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

bool is_png(const std::string& bytes) { return bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

// Names in dir that a render leaves while it writes.
std::vector<std::string> partial_files(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().find("partial") != std::string::npos)
            found.push_back(entry.path().filename().string());
    return found;
}

TEST(Render, OutputPathsAreWrittenThroughNeverReplaced) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", "void main(){gl_FragColor=vec4(1.0);}");
    const std::vector<std::string> small{"--size", "4x4"};
    auto render_to = [&](const std::string& out) {
        std::vector<std::string> args{"--render", out};
        args.insert(args.end(), small.begin(), small.end());
        return run_orvalis(dir, args);
    };
    struct stat info {};

    // A device node, made here (never the machine's own /dev): written to, still a device.
    if (mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        EXPECT_EQ(render_to("null").status, 0);
        ASSERT_EQ(lstat((dir + "/null").c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
    // The descriptor of stdout: the image arrives there.
    Outcome run = render_to("/proc/self/fd/1");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(is_png(run.out));
    // A FIFO: its reader gets the image, and it stays a FIFO.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    const int pid = start_process(ORVALIS_BINARY, dir, dir + "/err.txt", false,
                                  {"--render", "fifo", "--size", "4x4"});
    std::string piped;
    {
        std::ifstream in(dir + "/fifo", std::ios::binary);
        piped.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(wait_process(pid, 60), 0);
    EXPECT_TRUE(is_png(piped));
    ASSERT_EQ(lstat((dir + "/fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    // Links, a chain of them and a dangling one: the file at the end is written, the links stay.
    mkdir((dir + "/sub").c_str(), 0755);
    write_file(dir + "/sub/target.png", "old");
    ASSERT_EQ(symlink("sub/target.png", (dir + "/link").c_str()), 0);
    ASSERT_EQ(symlink("link", (dir + "/chain").c_str()), 0);
    ASSERT_EQ(symlink("sub/new.png", (dir + "/dangling").c_str()), 0);
    for (const char* name : {"link", "chain", "dangling"}) {
        EXPECT_EQ(render_to(name).status, 0) << name;
        ASSERT_EQ(lstat((dir + "/" + name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << name;
        EXPECT_TRUE(is_png(read_file(dir + "/" + name))) << name;
    }
    EXPECT_TRUE(is_png(read_file(dir + "/sub/new.png")));
    // A name at the system's limit of 255 bytes.
    const std::string long_name(251, 'a');
    EXPECT_EQ(render_to(long_name + ".png").status, 0);
    EXPECT_TRUE(is_png(read_file(dir + "/" + long_name + ".png")));
    EXPECT_EQ(partial_files(dir), std::vector<std::string>{});
    EXPECT_EQ(partial_files(dir + "/sub"), std::vector<std::string>{});

    // A path that cannot be written is told before any work: not even the build is tried.
    write_file(dir + "/shader.fs", "void main(){ nope; }");
    run = render_to("missing/out.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "orvalis: cannot write missing/out.png: No such file or directory\n");
}

TEST(Render, InterruptedRenderLeavesNothingBehind) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", read_file(ORVALIS_SOURCE_DIR "/examples/shader.fs"));
    for (int signal_number : {SIGTERM, SIGINT}) {
        // Windows has no SIGTERM: wine ends the process at once. Its Ctrl+C is SIGINT.
        if (under_wine() && signal_number == SIGTERM) continue;
        const int pid = start_process(ORVALIS_BINARY, dir, dir + "/err.txt", false,
                                      {"--render", "out.png", "--size", "4096x4096"});
        // Wait until the image is on its way to disk, then interrupt.
        for (int i = 0; i < 20000 && partial_files(dir).empty(); ++i) usleep(1000);
        ASSERT_EQ(partial_files(dir).size(), 1u);
        send_signal(pid, signal_number);
        EXPECT_EQ(wait_process(pid, 60), 128 + signal_number);
        EXPECT_EQ(partial_files(dir), std::vector<std::string>{}) << signal_number;
        EXPECT_EQ(access((dir + "/out.png").c_str(), F_OK), -1);
    }
}

TEST(Render, ACrashSaysWhereAndEndsWithItsSignal) {
    if (under_wine()) GTEST_SKIP() << "Windows has no such signals";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reports crashes its own way";
#endif
    const std::string top = enter_temp_dir();
    // A fault delivered while the image is being written runs the same handler as one the
    // program makes itself. Each run has a folder of its own: the temporary file a crash
    // leaves says when the next run is under way.
    for (int signal_number : {SIGSEGV, SIGBUS}) {
        const std::string dir = top + "/" + std::to_string(signal_number);
        std::filesystem::create_directory(dir);
        write_file(dir + "/shader.fs", read_file(ORVALIS_SOURCE_DIR "/examples/shader.fs"));
        const int pid = start_process(ORVALIS_BINARY, dir, dir + "/err.txt", false,
                                      {"--render", "out.png", "--size", "4096x4096"});
        for (int i = 0; i < 20000 && partial_files(dir).empty(); ++i) usleep(1000);
        send_signal(pid, signal_number);
        EXPECT_EQ(wait_process(pid, 60), 128 + signal_number);
        const std::string err = read_file(dir + "/err.txt");
        const std::string name = signal_number == SIGSEGV ? "SIGSEGV" : "SIGBUS";
        EXPECT_EQ(err.rfind("orvalis: crashed (" + name, 0), 0u) << err;
        EXPECT_NE(err.find("orvalis("), std::string::npos) << "no frame of the program:\n" << err;
    }
}

// Interrupts renders of a 4096 x 4096 image at moments from the process's first instant on
// (dense while the program starts up), one moment a run, until a run ends by itself first or
// the moments pass last_ms. Each run ends with the signal's status and leaves no temporary file
// and no part of an image; one interrupted after the image is in place may still end with the
// signal's status, and the image is then whole. Returns how many runs were interrupted before
// their image was written, and sets *finished when a run ended by itself.
int interrupt_renders(const std::string& dir, int signal_number, int last_ms, bool* finished) {
    const int kSide = 4096;
    const std::string size = std::to_string(kSide) + "x" + std::to_string(kSide);
    const std::string image = dir + "/out.png";
    int interrupted = 0;
    *finished = false;
    for (int step = 0; step < 60 && !*finished && 20 * step * step <= last_ms; ++step) {
        const int delay_ms = 20 * step * step;
        const int pid = start_process(ORVALIS_BINARY, dir, dir + "/err.txt", false,
                                      {"--render", "out.png", "--size", size});
        usleep(static_cast<useconds_t>(delay_ms) * 1000);
        send_signal(pid, signal_number);
        const int status = wait_process(pid, 60);
        const std::string moment = "signal " + std::to_string(signal_number) + " after " +
                                   std::to_string(delay_ms) + " ms: " + read_file(dir + "/err.txt");
        EXPECT_EQ(partial_files(dir), std::vector<std::string>{}) << moment;
        const bool image_there = access(image.c_str(), F_OK) == 0;
        if (image_there) {
            const Image written = read_png(image);
            EXPECT_EQ(written.width, kSide) << moment;
            EXPECT_EQ(written.height, kSide) << moment;
            unlink(image.c_str());
        }
        if (status == 0) {
            EXPECT_TRUE(image_there) << moment;
            *finished = true;  // the render was over before the interrupt
        } else {
            EXPECT_EQ(status, 128 + signal_number) << moment;
            if (status != 128 + signal_number) return interrupted;
            if (!image_there) ++interrupted;
        }
        for (const std::string& name : partial_files(dir)) unlink((dir + "/" + name).c_str());
    }
    return interrupted;
}

// An interrupt at any moment of a render, from the process's first instant to the image's
// last byte.
TEST(Render, InterruptedAtAnyMomentLeavesNothingBehind) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", read_file(ORVALIS_SOURCE_DIR "/examples/shader.fs"));
    for (int signal_number : {SIGINT, SIGTERM}) {
        if (under_wine() && signal_number == SIGTERM) continue;  // Windows has no SIGTERM
        bool finished = false;
        const int interrupted = interrupt_renders(dir, signal_number, 1 << 30, &finished);
        EXPECT_TRUE(finished) << "no render ended by itself";
        EXPECT_GE(interrupted, 3) << "too few renders were interrupted while they ran";
    }
}

// Ctrl+C in the first third of a second of a render (the program loading, its output being
// opened, its context being made) ends it with 130 and leaves nothing, however early it comes.
TEST(Render, InterruptedWhileStartingLeavesNothingBehind) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", read_file(ORVALIS_SOURCE_DIR "/examples/shader.fs"));
    bool finished = false;
    const int interrupted = interrupt_renders(dir, SIGINT, 320, &finished);
    EXPECT_FALSE(finished) << "a 4096 x 4096 render was over within a third of a second";
    EXPECT_GE(interrupted, 5);
}

// Windows keeps device names in every folder: they are written to, never replaced.
TEST(Render, WindowsDeviceNamesAreWrittenDirectly) {
    if (!under_wine()) GTEST_SKIP() << "Windows device names";
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", "void main(){gl_FragColor=vec4(1.0);}");
    for (const char* device : {"NUL", "nul.png"}) {
        const Outcome run = run_orvalis(dir, {"--render", device, "--size", "2x2"});
        EXPECT_EQ(run.status, 0) << device << ": " << run.err;
        EXPECT_EQ(partial_files(dir), std::vector<std::string>{}) << device;
    }
}

TEST(Render, ResolutionIsTheImageSize) {
    // A shader that frames itself by resolution draws the whole picture at any size, scaled.
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", "uniform vec2 resolution;void main(){"
                                   "gl_FragColor=vec4(gl_FragCoord.xy/resolution,0.0,1.0);}");
    for (const char* size : {"320x180", "1280x720", "40x90"}) {
        const Outcome run = run_orvalis(dir, {"--render", "a.png", "--size", size});
        ASSERT_EQ(run.status, 0) << run.err;
        const Image image = read_png(dir + "/a.png");
        const int w = image.width, h = image.height;
        // Top left (PNG rows run top down) is red 0, green near 1; bottom right the opposite.
        EXPECT_TRUE(near_colour(image.at(0, 0), Rgba{128 / w, 255 - 128 / h, 0, 255}, 3)) << size;
        EXPECT_TRUE(near_colour(image.at(w - 1, h - 1), Rgba{255 - 128 / w, 128 / h, 0, 255}, 3))
            << size;
    }
    // Given with --set (as a shot of a resized window gives it), it is what the shader gets.
    const Outcome run =
        run_orvalis(dir, {"--render", "a.png", "--size", "64x32", "--set", "resolution=128,64"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(near_colour(read_png(dir + "/a.png").at(63, 0), Rgba{127, 127, 0, 255}, 3));
}

TEST(Render, UsageErrors) {
    const std::string dir = enter_temp_dir();
    struct Case {
        std::vector<std::string> args;
        std::string error;  // the first line of stderr
    } cases[] = {
        {{"--render"}, "orvalis: --render needs OUT.png"},
        {{"--render", "a.png", "--set", "camera_pos=1,2"},
         "orvalis: --set: camera_pos takes 3 numbers, separated by commas"},
        {{"--render", "a.png", "--set", "r=fast"}, "orvalis: --set: 'fast' is not a number"},
        {{"--render", "a.png", "--set", "beat=2.5"},
         "orvalis: --set: beat takes a whole number, not 2.5"},
        {{"--render", "a.png", "--set", "t=5"}, "orvalis: --set: give t with --time MS"},
        {{"--render", "a.png", "--set", "resolution=1"},
         "orvalis: --set: resolution takes 2 numbers above 0, separated by commas"},
        {{"--render", "a.png", "--set", "resolution=0,2"},
         "orvalis: --set: resolution takes 2 numbers above 0, separated by commas"},
        {{"--render="}, "orvalis: --render needs OUT.png"},
        {{"--render", ""}, "orvalis: --render needs OUT.png"},
        {{"--check="}, "orvalis: --check needs a FILE name"},
        {{"--check", "--", "a.fs", "b.fs"}, "orvalis: unexpected argument b.fs"},
        {{"--render", "a.png", "--time", "0x10"},
         "orvalis: --time: '0x10' is not a number of milliseconds"},
        {{"--render", "a.png", "--set", "r=inf"}, "orvalis: --set: 'inf' is not a number"},
        {{"--render", "a.png", "--set", "r=1 2"}, "orvalis: --set: '1 2' is not a number"},
        {{"--render", "a.png", "--set", "r=1e39"}, "orvalis: --set: '1e39' is too large for a float"},
        {{"--render", "a.png", "--set", "light=0,-4e38,0"},
         "orvalis: --set: '-4e38' is too large for a float"},
        {{"--render", "a.png", "--set", "beat=2147483648"},
         "orvalis: --set: beat takes a whole number, not 2147483648"},
        {{"--render", "a.png", "--set", "beat"}, "orvalis: --set needs NAME=VALUE, not beat"},
        {{"--render", "a.png", "--size", "0x10"},
         "orvalis: --size: '0x10' is not WIDTHxHEIGHT (1 to 65536)"},
        {{"--render", "a.png", "--size", "65537x2"},
         "orvalis: --size: '65537x2' is not WIDTHxHEIGHT (1 to 65536)"},
        {{"--render", "a-%d.png", "--frames", "2", "--size", "16385x2"},
         "orvalis: --size: a sequence's frames are at most 16384x16384"},
        {{"--render", "a.png", "--samples", "0"},
         "orvalis: --samples: '0' is not a number of samples (1 to 1024)"},
        {{"--render", "a.png", "--samples", "1025"},
         "orvalis: --samples: '1025' is not a number of samples (1 to 1024)"},
        {{"--render", "a.png", "--tile-size", "15"},
         "orvalis: --tile-size: '15' is not a number of pixels (16 to 16384)"},
        {{"--render", "a.png", "--samples", "2", "--samples", "2"}, "orvalis: --samples given twice"},
        {{"--render", "a-%d.png", "--frames", "2", "--tile-size", "64"},
         "orvalis: --tile-size goes with --render OUT.png, not with sequences"},
        {{"--render", "-", "--tile-size", "64"}, "orvalis: --tile-size goes with --render OUT.png, not with sequences"},
        {{"--samples", "4"}, "orvalis: --samples and --tile-size go with --render"},
        {{"--scale", "3"}, "orvalis: --scale: '3' is not one of 1/4, 1/2, 1 and 2"},
        {{"--scale=1/3"}, "orvalis: --scale: '1/3' is not one of 1/4, 1/2, 1 and 2"},
        {{"--tiles", "sometimes"}, "orvalis: --tiles: 'sometimes' is not one of heavy, always and never"},
        {{"--held-samples", "0"}, "orvalis: --held-samples: '0' is not a number of samples (1 to 65536)"},
        {{"--render", "a.png", "--scale", "2"}, "orvalis: --scale, --tiles and --held-samples go with the window"},
        {{"--check", "--tiles", "always"}, "orvalis: --scale, --tiles and --held-samples go with the window"},
        {{"--render", "a.png", "--time", "-1"},
         "orvalis: --time: '-1' is not a number of milliseconds"},
        {{"--time", "5"}, "orvalis: --time, --size and --date go with --render"},
        {{"--check", "--preset", "Default"}, "orvalis: --set and --preset go with --render or the window"},
        {{"--set", "resolution=2,2"}, "orvalis: --set resolution goes with --render"},
        {{"--render", "a.png", "--preset", "A", "--preset", "B"}, "orvalis: --preset given twice"},
        {{"--check", "--render", "a.png"}, "orvalis: --render: only one of --watch, --check and --render"},
    };
    for (const Case& c : cases) {
        const Outcome run = run_orvalis(dir, c.args);
        EXPECT_EQ(run.status, 2) << c.error;
        // The one useful line and where help is, not the whole help.
        EXPECT_EQ(run.err, c.error + std::string("\nTry 'orvalis --help'.\n"));
    }
    EXPECT_EQ(access((dir + "/a.png").c_str(), F_OK), -1);
    // The whole int range is a whole number.
    write_file(dir + "/shader.fs", "uniform int beat;void main(){gl_FragColor=vec4(beat<0?1.0:0.0);}");
    const Outcome lowest = run_orvalis(dir, {"--render", "a.png", "--size", "2x2", "--set", "beat=-2147483648"});
    EXPECT_EQ(lowest.status, 0) << lowest.err;
    EXPECT_TRUE(near_colour(read_png(dir + "/a.png").at(0, 0), Rgba{255, 255, 255, 255}));
}

// Shaders of each kind whose pixels tell where they are: the image drawn in parts must be the
// whole image's, byte for byte where the shader reads gl_FragCoord, whatever the parts' size
// (one that cuts no side evenly too).
TEST(Render, AnImageDrawnInPartsIsTheWholeImage) {
    const std::string dir = enter_temp_dir();
    const struct {
        const char* name;
        const char* code;
    } shaders[] = {
        {"shadertoy.fs",
         "void mainImage(out vec4 c, in vec2 p) {\n"
         "  c = vec4(p / iResolution.xy, fract(p.x * 0.37 + p.y * 0.11), 1.0);\n}\n"},
        // The workbench's own: the vertex shader's rays, normalised at the corners.
        {"own.fs", "varying vec3 org, dir;\nuniform vec2 resolution;\nvoid main() {\n"
                   "  gl_FragColor = vec4(dir.xy * 0.5 + 0.5, gl_FragCoord.x / resolution.x, 1.0);\n}\n"},
        // Derivatives are reckoned over 2 x 2 blocks of pixels: parts keep the whole's blocks.
        {"derivatives.fs",
         "void mainImage(out vec4 c, in vec2 p) {\n"
         "  float f = p.x * 0.37 + p.y * p.y * 0.01;\n"
         "  c = vec4(fwidth(f) * 0.2, dFdy(f) * 0.2, fract(f), 1.0);\n}\n"},
        // A #version of its own, and gl_FragCoord inside a macro.
        {"version.fs", "#version 330\n#define P gl_FragCoord.xy\nout vec4 o;\nuniform vec2 resolution;\n"
                       "void main() { o = vec4(P / resolution, 0.5, 1.0); }\n"},
    };
    for (const auto& shader : shaders) {
        write_file(dir + "/" + shader.name, shader.code);
        Outcome run = run_orvalis(dir, {"--render", "whole.png", "--size", "203x117", shader.name});
        ASSERT_EQ(run.status, 0) << shader.name << run.err;
        const Image whole = read_png(dir + "/whole.png");
        for (const char* side : {"16", "33"}) {
            run = run_orvalis(dir, {"--render", "parts.png", "--size", "203x117", "--tile-size", side, shader.name});
            ASSERT_EQ(run.status, 0) << shader.name << run.err;
            EXPECT_EQ(run.err, "");
            const Image parts = read_png(dir + "/parts.png");
            EXPECT_EQ(parts.width, whole.width);
            // What the vertex shader gives is interpolated from each part's own origin, so a
            // value on a rounding boundary may round the other way there: one level at most.
            int most = 0;
            for (size_t i = 0; i < whole.rgb.size() && parts.rgb.size() == whole.rgb.size(); ++i)
                most = std::max(most, std::abs(parts.rgb[i] - whole.rgb[i]));
            if (std::string(shader.name) == "own.fs") EXPECT_LE(most, 1) << "in parts of " << side;
            else EXPECT_TRUE(parts.rgb == whole.rgb) << shader.name << " in parts of " << side;
        }
    }
    // Samples fall where the whole image's do, part or not.
    Outcome run = run_orvalis(dir, {"--render", "whole.png", "--size", "203x117", "--samples", "4", "shadertoy.fs"});
    ASSERT_EQ(run.status, 0) << run.err;
    run = run_orvalis(dir, {"--render", "parts.png", "--size", "203x117", "--samples", "4", "--tile-size", "50",
                            "shadertoy.fs"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_png(dir + "/parts.png").rgb, read_png(dir + "/whole.png").rgb);
    // On a terminal a render of many parts says how far it is, and clears the line at the end.
    const ProcessOutcome shown = run_on_terminal(
        dir, {"--render", "parts.png", "--size", "203x117", "--tile-size", "16", "shadertoy.fs"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.err.find("rendering: 117 of 117 rows"), std::string::npos) << shown.err;
    // A set of passes is drawn whole (its buffers are the image's size): parts asked for are
    // said not to be used, and one too large to draw whole is refused before anything is drawn.
    write_file(dir + "/passes.fs", "#iChannel0 \"file://pass.glsl\"\n"
                                   "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy); }\n");
    write_file(dir + "/pass.glsl", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n");
    const Outcome whole_set = run_orvalis(dir, {"--render", "set.png", "--size", "64x64", "--tile-size", "16", "passes.fs"});
    EXPECT_EQ(whole_set.status, 0);
    // (Under wine the console's line ends are CRLF.)
    EXPECT_EQ(without_carriage_returns(whole_set.err),
              "orvalis: warning: a shader of several passes is drawn whole, not in parts of 16\n");
    EXPECT_EQ(read_png(dir + "/set.png").at(10, 10).r, 255);
    unlink((dir + "/set.png").c_str());
    const Outcome refused = run_orvalis(dir, {"--render", "set.png", "--size", "16385x16", "passes.fs"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(without_carriage_returns(refused.err),
              "orvalis: a shader of several passes is drawn whole: at most 16384x16384 pixels\n");
    EXPECT_EQ(access((dir + "/set.png").c_str(), F_OK), -1);
    const Outcome sampled = run_orvalis(dir, {"--render", "set.png", "--size", "64x64", "--samples", "4", "passes.fs"});
    EXPECT_EQ(sampled.status, 0) << sampled.err;
    EXPECT_EQ(read_png(dir + "/set.png").at(10, 10).r, 255);
}

// Samples: one is the plain image; many average points spread over each pixel, so a hard edge
// through a pixel gives the share of it on each side, for gl_FragCoord and the rays alike.
TEST(Render, SamplesAverageEachPixelsArea) {
    const std::string dir = enter_temp_dir();
    // White left of x = 2.3: the third pixel (centre 2.5) is 30 % white.
    write_file(dir + "/edge.fs", "void mainImage(out vec4 c, in vec2 p) { c = vec4(p.x < 2.3 ? 1.0 : 0.0); }\n");
    Outcome run = run_orvalis(dir, {"--render", "plain.png", "--size", "4x2", "edge.fs"});
    ASSERT_EQ(run.status, 0) << run.err;
    run = run_orvalis(dir, {"--render", "one.png", "--size", "4x2", "--samples", "1", "edge.fs"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_png(dir + "/one.png").rgb, read_png(dir + "/plain.png").rgb);
    run = run_orvalis(dir, {"--render", "many.png", "--size", "4x2", "--samples", "64", "edge.fs"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Image many = read_png(dir + "/many.png");
    EXPECT_EQ(many.at(1, 0).r, 255);
    EXPECT_NEAR(many.at(2, 0).r, 0.3 * 255, 8);
    EXPECT_EQ(many.at(3, 0).r, 0);
    // The rays of the workbench's own shaders move with the samples: an edge where the ray
    // turns right has grey pixels once sampled, none plain.
    write_file(dir + "/own.fs", "varying vec3 org, dir;\nvoid main() { gl_FragColor = vec4(dir.x < 0.01 ? 1.0 : 0.0); }\n");
    for (const char* samples : {"1", "16"}) {
        run = run_orvalis(dir, {"--render", "own.png", "--size", "64x4", "--samples", samples, "own.fs"});
        ASSERT_EQ(run.status, 0) << run.err;
        const Image own = read_png(dir + "/own.png");
        int greys = 0;
        for (int x = 0; x < own.width; ++x) greys += own.at(x, 0).r > 0 && own.at(x, 0).r < 255;
        EXPECT_EQ(greys > 0, std::string(samples) == "16") << samples << " samples";
    }
    // A sequence's sampled frames are the single renders at their times, and a part of the
    // sequence is that part of the whole.
    write_file(dir + "/moving.fs",
               "void mainImage(out vec4 c, in vec2 p) { c = vec4(p.x < 1.6 + iTime * 10.0 ? 1.0 : 0.0); }\n");
    run = run_orvalis(dir, {"--render", "w-%d.png", "--frames", "3", "--fps", "10", "--size", "4x2",
                            "--samples", "8", "moving.fs"});
    ASSERT_EQ(run.status, 0) << run.err;
    run = run_orvalis(dir, {"--render", "p-%d.png", "--frames", "2", "--first-frame", "1", "--fps", "10",
                            "--size", "4x2", "--samples", "8", "moving.fs"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (int frame = 0; frame < 3; ++frame) {
        run = run_orvalis(dir, {"--render", "one.png", "--time", std::to_string(frame * 100), "--size", "4x2",
                                "--samples", "8", "moving.fs"});
        ASSERT_EQ(run.status, 0) << run.err;
        const Image sequence_frame = read_png(dir + "/w-" + std::to_string(frame) + ".png");
        EXPECT_EQ(sequence_frame.rgb, read_png(dir + "/one.png").rgb) << frame;
        EXPECT_GT(sequence_frame.at(1 + frame, 0).r, 0) << frame;
        EXPECT_LT(sequence_frame.at(1 + frame, 0).r, 255) << frame;
        if (frame > 0) {
            EXPECT_EQ(read_png(dir + "/p-" + std::to_string(frame) + ".png").rgb, sequence_frame.rgb) << frame;
        }
    }
    // An image pass that reads its own last frame is drawn once a frame: the samples are said
    // not to be used.
    write_file(dir + "/self.fs", "#iChannel0 \"self\"\n"
                                 "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.5); }\n");
    run = run_orvalis(dir, {"--render", "self.png", "--size", "4x2", "--samples", "4", "self.fs"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(without_carriage_returns(run.err),
              "orvalis: warning: the image pass reads its own last frame, so it is drawn once a frame: "
              "--samples 4 is not used\n");
}

}  // namespace
