// Fragmentarium's host machinery: its lines read and taken out of what the driver gets (a
// table on small sources of our own), the include folders (beside the file, -I DIR,
// ORVALIS_INCLUDE_PATH), "#donotrun", pictures on samplers with their "#TexParameter"
// settings, the cameras' moves (tables of the pure moves, and windows driven with xdotool),
// and which of the real example files (GPL, read from the shared fixtures and skipped
// without them) now get past the preprocessing, with the reason each still fails.
#include "controls/camera.h"
#include "render/own_uniforms.h"
#include "render/shader_program.h"
#include "source/annotations.h"
#include "source/source_text.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

// An annotation as one line of text, for comparing tables.
std::string described(const Annotation& a) {
    if (!a.info.empty()) return "info " + a.info;
    if (!a.camera.empty()) return "camera " + a.camera;
    if (!a.picture.empty()) return "picture " + a.name + " " + a.picture + " from " + a.picture_from;
    if (!a.texture_parameter.empty()) return "parameter " + a.name + " " + a.texture_parameter + " " + a.texture_value;
    std::ostringstream text;
    text << "value " << a.name;
    for (int i = 0; i < a.value_count; ++i) text << (i ? "," : " ") << a.value[i];
    if (a.has_range) text << " in " << a.low << ".." << a.high;
    return text.str();
}

TEST(Fragmentarium, HostLinesAreReadAndTakenOut) {
    const std::string long_growth = [] {
        std::string text;
        for (int i = 0; i < 10; ++i) text += "#replace \"a\" \"aaaaaaaa\"\n";
        return text + "a\n";
    }();
    struct Case {
        std::string source;
        std::vector<std::string> annotations;
        std::vector<std::string> warnings;
        const char* text;  // what the driver gets (null: not compared)
    } cases[] = {
        {"#info A Mandelbrot, zoomed\n", {"info A Mandelbrot, zoomed"}, {}, "                          \n"},
        {"#camera 2D\n", {"camera 2D"}, {}, nullptr},
        {"#camera 3D\n", {"camera 3D"}, {}, nullptr},
        {"#camera 4D\n", {}, {"f.frag:1:1: warning: #camera takes 2D or 3D"}, nullptr},
        {"uniform sampler2D tex; file[texture2.jpg]\n", {"picture tex texture2.jpg from f.frag"}, {},
         "uniform sampler2D tex;                   \n"},
        {"uniform sampler2D tex; file[]\n", {}, {"f.frag:1:24: warning: cannot read file[]: file[] takes the name of a picture"}, nullptr},
        {"#TexParameter tex GL_TEXTURE_WRAP_S GL_REPEAT\n",
         {"parameter tex GL_TEXTURE_WRAP_S GL_REPEAT"}, {}, nullptr},
        {"  #TexParameter tex GL_REPEAT\n", {},
         {"f.frag:1:3: warning: #TexParameter takes a sampler, a parameter and a value"}, nullptr},
        // Vector sliders of every size, with the words that may follow them.
        {"uniform vec2 Center; slider[(-10,-10),(0.5,0.25),(10,10)] NotLockable\n",
         {"value Center 0.5,0.25 in -10..10"}, {}, "uniform vec2 Center;                                                 \n"},
        {"uniform vec3 Offset; slider[(0,0,0),(0.25,0.5,0.75),(1,1,1)] Locked\n",
         {"value Offset 0.25,0.5,0.75 in 0..1"}, {}, nullptr},
        {"uniform vec4 Q; slider[(0,0,0,0),(1,2,3,4),(5,5,5,5)] NotLocked\n", {"value Q 1,2,3,4 in 0..5"}, {}, nullptr},
        {"uniform float Zoom; slider[0,1,100] NotLockable\n", {"value Zoom 1 in 0..100"}, {}, nullptr},
        // A range of one point (3D.frag's Up) is no range, and no default outside it.
        {"uniform vec3 Up; slider[(0,0,0),(0,1,0),(0,0,0)] NotLockable\n", {"value Up 0,1,0"}, {}, nullptr},
        // Run as the main file, an include file says what it is.
        {"#donotrun\nfloat f() { return 1.0; }\n", {}, {},
         "#error this is an include file (it says donotrun): open a shader that includes it\n"
         "float f() { return 1.0; }\n"},
        // #replace: in the lines after it only, comments too, the rules in their order.
        {"float A = 1.0;\n#replace \"A\" \"Bee\"\nfloat A = 2.0; // A\n", {}, {},
         "float A = 1.0;\n                  \nfloat Bee = 2.0; // Bee\n"},
        {"#replace \"x\" \"y\"\n#replace \"y\" \"z\"\nx y\n", {}, {}, "                \n                \nz z\n"},
        {"#replace \"x\" \"\"\nuniform float xLevel; slider[0,xx0.5,1]\n", {"value Level 0.5 in 0..1"}, {}, nullptr},
        {"#replace A B\n", {}, {"f.frag:1:1: warning: #replace takes two texts in quotes: \"FROM\" \"TO\""}, nullptr},
        {"#replace \"\" \"B\"\n", {}, {"f.frag:1:1: warning: #replace takes two texts in quotes: \"FROM\" \"TO\""}, nullptr},
        {long_growth, {}, {"f.frag:11: warning: #replace would make the source pass 16 MB: the lines from here on are as written"},
         nullptr},
    };
    for (const Case& c : cases) {
        const AnnotatedText read = read_annotations(c.source, "f.frag");
        std::vector<std::string> annotations;
        for (const Annotation& a : read.annotations) annotations.push_back(described(a));
        EXPECT_EQ(annotations, c.annotations) << c.source.substr(0, 80);
        EXPECT_EQ(read.warnings, c.warnings) << c.source.substr(0, 80);
        EXPECT_EQ(line_starts(read.text).size(), line_starts(c.source).size()) << c.source.substr(0, 80);
        EXPECT_TRUE(read.changed) << c.source.substr(0, 80);
        if (c.text) {
            EXPECT_EQ(read.text, c.text) << c.source.substr(0, 80);
        }
    }
}

// Runs the workbench headless in dir; fails the test when it does not end.
ProcessOutcome run(const std::string& dir, const std::vector<std::string>& args) {
    const ProcessOutcome outcome = run_without_display(dir, args);
    EXPECT_NE(outcome.status, -1) << "did not end";
    return outcome;
}

// The colour a render of dir's shader.fs gives at its first pixel.
Rgba first_pixel(const std::string& dir, std::vector<std::string> args = {}) {
    std::vector<std::string> line{"--render", "out.png", "--size", "4x4"};
    line.insert(line.end(), args.begin(), args.end());
    const ProcessOutcome outcome = run(dir, line);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const Image image = read_png(dir + "/out.png");
    return image.width > 0 ? image.at(0, 0) : Rgba{-1, -1, -1, -1};
}

// A file that draws one colour, for includes.
std::string colour_file(const char* colour) {
    return std::string("vec4 colour() { return vec4(") + colour + "); }\n";
}

// "#include" looks beside the including file, then in the -I folders, then in the folders of
// ORVALIS_INCLUDE_PATH (separated as PATH is, empty and missing entries passed over);
// "#include <NAME>" in the folders alone.
TEST(Fragmentarium, IncludesLookBesideThenInIThenInTheIncludePath) {
    const std::string dir = enter_temp_dir();
    ASSERT_EQ(system("mkdir -p own given standing"), 0);
    write_file(dir + "/own/lib.frag", colour_file("1.0, 0.0, 0.0, 1.0"));
    write_file(dir + "/given/lib.frag", colour_file("0.0, 1.0, 0.0, 1.0"));
    write_file(dir + "/standing/lib.frag", colour_file("0.0, 0.0, 1.0, 1.0"));
    write_file(dir + "/own/quoted.fs", "#include \"lib.frag\"\nvoid main() { gl_FragColor = colour(); }\n");
    write_file(dir + "/own/angled.fs", "#include <lib.frag>\nvoid main() { gl_FragColor = colour(); }\n");
    setenv("ORVALIS_INCLUDE_PATH", (":" + dir + "/missing::" + dir + "/standing:").c_str(), 1);
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    EXPECT_TRUE(near_colour(first_pixel(dir, {"-I", "given", "own/quoted.fs"}), red));
    EXPECT_TRUE(near_colour(first_pixel(dir, {"-I", "given", "own/angled.fs"}), green));
    EXPECT_TRUE(near_colour(first_pixel(dir, {"own/angled.fs"}), blue));
    unsetenv("ORVALIS_INCLUDE_PATH");
    const ProcessOutcome none = run(dir, {"--check", "own/angled.fs"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("own/angled.fs:1:1: error: cannot include 'lib.frag'"), std::string::npos) << none.err;
}

// "#donotrun": the file run alone is an include file and says so, in --check and --render;
// included, it draws.
TEST(Fragmentarium, DoNotRunMarksAnIncludeFile) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/lib.frag", "#donotrun\n" + colour_file("1.0, 0.5, 0.0, 1.0") + "void main() { gl_FragColor = colour(); }\n");
    const std::string said =
        "lib.frag:1:1: error: #error this is an include file (it says donotrun): open a shader that includes it\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--check", "lib.frag"}, {"--render", "out.png", "lib.frag"}}) {
        const ProcessOutcome alone = run(dir, args);
        EXPECT_EQ(alone.status, 1) << args[0];
        EXPECT_EQ(alone.err, said) << args[0];
    }
    write_file(dir + "/shader.fs", "#define main lib_main\n#include \"lib.frag\"\n#undef main\n"
                                   "void main() { gl_FragColor = colour(); }\n");
    const ProcessOutcome check = run(dir, {"--check"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.err, "");
    EXPECT_TRUE(near_colour(first_pixel(dir), Rgba{255, 128, 0, 255}));
}

// A sampler's file[] picture, found beside the shader, in a -I folder or in the include path,
// sampled with its #TexParameter wrap and filter: three pixels read the 2 x 1 picture (red,
// green) at u = 1.25, 1.75 and 0.45.
TEST(Fragmentarium, PicturesOnSamplersWithTheirSettings) {
    const std::string dir = enter_temp_dir();
    ASSERT_EQ(system("mkdir -p given standing"), 0);
    write_file(dir + "/make.fs", "void main() { gl_FragColor = gl_FragCoord.x < 1.0 ? vec4(1.0, 0.0, 0.0, 1.0)"
                                 " : vec4(0.0, 1.0, 0.0, 1.0); }\n");
    ProcessOutcome made = run(dir, {"--render", "rg.png", "--size", "2x1", "make.fs"});
    ASSERT_EQ(made.status, 0) << made.err;
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, mix{153, 102, 0, 255}, black{0, 0, 0, 255};
    struct Case {
        const char* settings;
        const char* place;  // where rg.png is: "." beside the shader, "given" (-I), "standing", or none
        Rgba at[3];
    } cases[] = {
        {"", ".", {green, green, mix}},  // linear, clamped to the edge
        {"#TexParameter tex GL_TEXTURE_WRAP_S GL_REPEAT\n", ".", {red, green, mix}},
        {"#TexParameter tex GL_TEXTURE_WRAP_S GL_MIRRORED_REPEAT\n", ".", {green, red, mix}},
        {"#TexParameter tex GL_TEXTURE_WRAP_S GL_CLAMP\n", ".", {green, green, mix}},
        {"#TexParameter tex GL_TEXTURE_WRAP_S GL_REPEAT\n#TexParameter tex GL_TEXTURE_MAX_FILTER GL_NEAREST\n",
         ".", {red, green, red}},
        {"#TexParameter tex GL_TEXTURE_MAG_FILTER GL_NEAREST\n", "given", {green, green, red}},
        {"", "standing", {green, green, mix}},
        {"", "", {black, black, black}},
        // A setting it does not take is said, and the others hold.
        {"#TexParameter tex GL_TEXTURE_WRAP_S GL_CLAMP_TO_BORDER\n", ".", {green, green, mix}},
    };
    setenv("ORVALIS_INCLUDE_PATH", (dir + "/standing").c_str(), 1);
    for (const Case& c : cases) {
        for (const char* folder : {".", "given", "standing"}) unlink((dir + "/" + folder + "/tex.png").c_str());
        if (*c.place) {
            ASSERT_EQ(link((dir + "/rg.png").c_str(), (dir + "/" + c.place + "/tex.png").c_str()), 0);
        }
        write_file(dir + "/shader.fs", std::string("#version 120\n") +
                                           "uniform sampler2D tex; file[tex.png]\n" + c.settings +
                                           "void main() {\n"
                                           "    float u = gl_FragCoord.x < 1.0 ? 1.25 : gl_FragCoord.x < 2.0 ? 1.75 : 0.45;\n"
                                           "    gl_FragColor = texture2D(tex, vec2(u, 0.5));\n"
                                           "}\n");
        const ProcessOutcome check = run(dir, {"--check", "-I", "given"});
        EXPECT_EQ(check.status, 0) << check.err;
        const std::string said =
            !*c.place ? "shader.fs: warning: file[tex.png]: not beside the shader nor in an include folder (-I DIR, "
                        "ORVALIS_INCLUDE_PATH): sampler 'tex' reads black\n"
            : std::string(c.settings).find("BORDER") != std::string::npos
                ? "shader.fs: warning: #TexParameter tex GL_TEXTURE_WRAP_S GL_CLAMP_TO_BORDER is not one the "
                  "workbench takes\n"
                : "";
        EXPECT_EQ(check.err, said)
            << c.settings << c.place;
        const ProcessOutcome drawn = run(dir, {"--render", "out.png", "--size", "3x1", "-I", "given"});
        ASSERT_EQ(drawn.status, 0) << drawn.err;
        const Image image = read_png(dir + "/out.png");
        ASSERT_EQ(image.width, 3);
        for (int x = 0; x < 3; ++x)
            EXPECT_TRUE(near_colour(image.at(x, 0), c.at[x], 3))
                << c.settings << c.place << " pixel " << x << ": " << image.at(x, 0).r << ","
                << image.at(x, 0).g << "," << image.at(x, 0).b;
    }
    unsetenv("ORVALIS_INCLUDE_PATH");
}

// The host lines in a render: #replace writes the colour, a Locked vector slider gives its
// default, which --set moves; #info and #camera reach the build's description and camera.
TEST(Fragmentarium, HostLinesInABuild) {
    const std::string dir = enter_temp_dir();
    const std::string source =
        "#info Tints the image\n"
        "#info with Offset\n"
        "#camera 3D\n"
        "#replace \"TINT\" \"vec4(Offset, 1.0)\"\n"
        "uniform vec3 Offset; slider[(0,0,0),(0.25,0.5,0.75),(1,1,1)] Locked\n"
        "void main() { gl_FragColor = TINT; }\n";
    write_file(dir + "/shader.fs", source);
    EXPECT_TRUE(near_colour(first_pixel(dir), Rgba{64, 128, 191, 255}));
    EXPECT_TRUE(near_colour(first_pixel(dir, {"--set", "Offset=1,0,0.5"}), Rgba{255, 0, 128, 255}));
    open_test_window(64, 64);
    record_message_boxes();
    build_shader_program();
    EXPECT_EQ(g_source_info, "Tints the image\nwith Offset");
    EXPECT_EQ(g_source_camera, "3D");
    ASSERT_EQ(g_own_uniforms.size(), 1u);
    EXPECT_EQ(g_own_uniforms[0].name, "Offset");
    EXPECT_TRUE(g_recorded_boxes.empty());
}

// The 2D camera: a drag moves the view with the cursor, the wheel zooms about the cursor, so
// the point under it stays there.
TEST(Fragmentarium, TheTwoDimensionalCameraKeepsThePointUnderTheCursor) {
    // The view's point at pixel (x, y) of a width x height view.
    auto point = [](const Camera2D& c, double x, double y, double width, double height, int axis) {
        const double q = axis == 0 ? (2 * x - width) / height : (2 * y - height) / height;
        return q / c.zoom + c.center[axis];
    };
    struct Case {
        Camera2D camera;
        double x, y, dx, dy, notches;
    } cases[] = {
        {{{0, 0}, 1}, 640, 360, 100, 0, 0},   {{{0, 0}, 1}, 100, 600, -30, 40, 1},
        {{{-0.5, 0.2}, 3}, 1200, 20, 0, 0, -2}, {{{1e3, -1e3}, 1e6}, 0, 0, 5, 5, 3},
    };
    const double width = 1280, height = 720;
    for (const Case& c : cases) {
        // The point grabbed at (x, y) is under the cursor after the drag to (x + dx, y + dy).
        const Camera2D panned = pan_2d(c.camera, c.dx, c.dy, height);
        for (int axis = 0; axis < 2; ++axis)
            EXPECT_NEAR(point(panned, c.x + c.dx, c.y + c.dy, width, height, axis),
                        point(c.camera, c.x, c.y, width, height, axis), 1e-9 * (1 + std::fabs(c.camera.center[axis])));
        const Camera2D zoomed = zoom_2d(c.camera, c.notches, c.x, c.y, width, height);
        EXPECT_NEAR(zoomed.zoom, c.camera.zoom * std::pow(1.2, c.notches), 1e-9 * zoomed.zoom);
        for (int axis = 0; axis < 2; ++axis)
            EXPECT_NEAR(point(zoomed, c.x, c.y, width, height, axis), point(c.camera, c.x, c.y, width, height, axis),
                        1e-9 * (1 + std::fabs(c.camera.center[axis])));
    }
}

double distance(const double a[3], const double b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The 3D camera: a drag turns the eye about the target (its distance kept, never over the
// poles), the wheel moves it along the view, the keys move eye and target together.
TEST(Fragmentarium, TheThreeDimensionalCameraTurnsAboutTheTargetAndFlies) {
    const Camera3D start{{0, 0, 5}, {0, 0, 0}, {0, 1, 0}};
    struct Orbit {
        double dx, dy;
        double eye[3];
    } orbits[] = {
        {0, 0, {0, 0, 5}},
        // A quarter turn across (157.08 pixels at 0.01 radians each): the eye goes left.
        {M_PI / 2 / 0.01, 0, {-5, 0, 0}},
        // Far up or down: stopped short of the pole.
        {0, 1000, {0, -5 * std::cos(0.01), 5 * std::sin(0.01)}},
        {0, -1000, {0, 5 * std::cos(0.01), 5 * std::sin(0.01)}},
    };
    for (const Orbit& o : orbits) {
        const Camera3D moved = orbit_3d(start, o.dx, o.dy);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(moved.eye[i], o.eye[i], 1e-9) << o.dx << " " << o.dy << " " << i;
        EXPECT_NEAR(distance(moved.eye, moved.target), 5, 1e-9);
        EXPECT_EQ(std::vector<double>(moved.target, moved.target + 3), std::vector<double>(3, 0.0));
    }
    struct Move {
        double notches, forward, right, up, seconds;
        double eye[3], target[3];
    } moves[] = {
        {1, 0, 0, 0, 0, {0, 0, 4.5}, {0, 0, 0}},     // the wheel up: closer
        {-2, 0, 0, 0, 0, {0, 0, 5 / 0.81}, {0, 0, 0}},  // down: farther
        {0, 1, 0, 0, 0.1, {0, 0, 4.5}, {0, 0, -0.5}},   // W: forward at the distance a second
        {0, -1, 0, 0, 0.1, {0, 0, 5.5}, {0, 0, 0.5}},   // S
        {0, 0, 1, 0, 0.2, {1, 0, 5}, {1, 0, 0}},        // D: right
        {0, 0, -1, 0, 0.2, {-1, 0, 5}, {-1, 0, 0}},     // A
        {0, 0, 0, 1, 0.2, {0, 1, 5}, {0, 1, 0}},        // E: up
        {0, 0, 0, -1, 0.2, {0, -1, 5}, {0, -1, 0}},     // Q
    };
    for (const Move& m : moves) {
        Camera3D moved = m.notches != 0 ? dolly_3d(start, m.notches) : fly_3d(start, m.forward, m.right, m.up, m.seconds);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(moved.eye[i], m.eye[i], 1e-9) << m.notches << m.forward << m.right << m.up << " " << i;
            EXPECT_NEAR(moved.target[i], m.target[i], 1e-9) << m.notches << m.forward << m.right << m.up << " " << i;
        }
    }
    // A camera without a view stays as it is.
    const Camera3D still{{1, 2, 3}, {1, 2, 3}, {0, 1, 0}};
    const Camera3D turned = orbit_3d(still, 10, 10), flown = fly_3d(still, 1, 0, 0, 1);
    EXPECT_EQ(std::vector<double>(turned.eye, turned.eye + 3), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(std::vector<double>(flown.eye, flown.eye + 3), (std::vector<double>{1, 2, 3}));
}

// Waits until the window has drawn two frames after the call (the panel's "fixed time" line
// changes in every frame), so that the pointer moved before it has been seen there: a press
// in the same frame as the move would drag from wherever the pointer was before.
void wait_for_frames(unsigned long window) {
    auto strip = [window] { return read_window_area(window, 60, 160, 240, 32); };
    for (int change = 0; change < 2; ++change) {
        const std::vector<Rgba> before = strip();
        ASSERT_TRUE(wait_until([&] {
            const std::vector<Rgba> now = strip();
            return !std::equal(now.begin(), now.end(), before.begin(), before.end(),
                               [](Rgba a, Rgba b) { return near_colour(a, b, 0); });
        })) << "no frame was drawn";
    }
}

// A sphere of radius 1 at the origin (where the target starts), coloured by its normal,
// through the 3D camera's uniforms (the workbench's fixed vertex shader: the rays are made
// here).
const char kSphere[] =
    "#version 120\n"
    "#camera 3D\n"
    "uniform vec2 resolution;\n"
    "#group Camera\n"
    "uniform float FOV; slider[0,0.4,2.0] NotLockable\n"
    "uniform vec3 Eye; slider[(-50,-50,-50),(0,0,5),(50,50,50)] NotLockable\n"
    "uniform vec3 Target; slider[(-50,-50,-50),(0,0,0),(50,50,50)] NotLockable\n"
    "uniform vec3 Up; slider[(0,0,0),(0,1,0),(0,0,0)] NotLockable\n"
    "void main() {\n"
    "    vec2 p = (gl_FragCoord.xy * 2.0 - resolution) / resolution.y;\n"
    "    vec3 dir = normalize(Target - Eye);\n"
    "    vec3 right = normalize(cross(dir, Up));\n"
    "    vec3 ray = normalize(dir + FOV * (p.x * right + p.y * cross(right, dir)));\n"
    "    vec3 from = Eye;\n"
    "    float b = dot(from, ray);\n"
    "    float h = b * b - dot(from, from) + 1.0;\n"
    "    vec3 colour = vec3(0.0);\n"
    "    if (h > 0.0) colour = normalize(from + ray * (-b - sqrt(h))) * 0.5 + 0.5;\n"
    "    gl_FragColor = vec4(colour, 1.0);\n"
    "}\n";

// In the window, as a user works it: a drag over the image turns the view about the sphere,
// holding D moves it aside until the middle shows the background, and the moved camera is
// saved with the other values.
TEST(Fragmentarium, TheWindowsCameraFollowsTheMouseAndKeys) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", kSphere);
    int pid = 0;
    const unsigned long window = start_window(dir, {}, &pid);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(wait_for_focus(window));
    // The sphere's middle faces the eye: its normal (0, 0, 1).
    ASSERT_TRUE(wait_for_pixel(window, 640, 360, Rgba{128, 128, 255, 255}, true, 6))
        << read_file(dir + "/stderr.txt");
    int wx = 0, wy = 0, w = 0, h = 0;
    ASSERT_TRUE(window_geometry(window, &wx, &wy, &w, &h));
    auto move_to = [&](int x, int y) {
        return xdotool("mousemove " + std::to_string(wx + x) + " " + std::to_string(wy + y));
    };
    // Pressed below the sphere, away from the panels, and dragged right in steps.
    ASSERT_TRUE(move_to(640, 560));
    wait_for_frames(window);
    ASSERT_TRUE(xdotool("mousedown 1"));
    wait_for_frames(window);
    for (int x = 660; x <= 760; x += 20) {
        usleep(50000);
        ASSERT_TRUE(move_to(x, 560));
    }
    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(wait_for_pixel(window, 640, 360, Rgba{128, 128, 255, 255}, false, 6)) << "the drag turned nothing";
    // Still the sphere in the middle (the eye turned about it): not the background.
    EXPECT_FALSE(near_colour(read_window_pixel(window, 640, 360), Rgba{0, 0, 0, 255}, 10));
    ASSERT_TRUE(xdotool("keydown d"));
    const bool aside = wait_for_pixel(window, 640, 360, Rgba{0, 0, 0, 255}, true, 6);
    ASSERT_TRUE(xdotool("keyup d"));
    EXPECT_TRUE(aside) << "D moved nothing";
    send_close_request(window);
    EXPECT_EQ(wait_process(pid, 30), 0);
    const std::string values = read_file(dir + "/shader.fs.values");
    EXPECT_NE(values.find("Eye = "), std::string::npos) << values;
    EXPECT_NE(values.find("Target = "), std::string::npos) << values;
}

// The view's left half (x < 0) red, its right half green, through the 2D camera's uniforms.
const char kHalves[] =
    "#version 120\n"
    "#camera 2D\n"
    "uniform vec2 resolution;\n"
    "uniform vec2 Center; slider[(-10,-10),(0,0),(10,10)] NotLockable\n"
    "uniform float Zoom; slider[0,1,100] NotLockable\n"
    "void main() {\n"
    "    vec2 coord = (gl_FragCoord.xy * 2.0 - resolution) / resolution.y / Zoom + Center;\n"
    "    gl_FragColor = coord.x < 0.0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0);\n"
    "}\n";

// In the window: a drag 100 pixels right takes the edge between the halves (at first the
// middle, x = 640) along to x = 740, and two notches of the wheel with the cursor at x = 900
// zoom about the cursor, which brings the edge to 900 - 160 * 1.44 = 670 (a zoom about the
// middle would have taken it to 784).
TEST(Fragmentarium, TheWindowsTwoDimensionalCameraPansAndZoomsAboutTheCursor) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", kHalves);
    int pid = 0;
    const unsigned long window = start_window(dir, {}, &pid);
    ASSERT_NE(window, 0u);
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255};
    ASSERT_TRUE(wait_for_pixel(window, 690, 500, green)) << read_file(dir + "/stderr.txt");
    int wx = 0, wy = 0, w = 0, h = 0;
    ASSERT_TRUE(window_geometry(window, &wx, &wy, &w, &h));
    auto move_to = [&](int x, int y) {
        return xdotool("mousemove " + std::to_string(wx + x) + " " + std::to_string(wy + y));
    };
    ASSERT_TRUE(move_to(600, 560));
    wait_for_frames(window);
    ASSERT_TRUE(xdotool("mousedown 1"));
    wait_for_frames(window);
    for (int x = 620; x <= 700; x += 20) {
        usleep(50000);
        ASSERT_TRUE(move_to(x, 560));
    }
    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(wait_for_pixel(window, 690, 500, red)) << "the drag moved nothing";
    EXPECT_TRUE(near_colour(read_window_pixel(window, 760, 500), green, 30));
    ASSERT_TRUE(move_to(900, 560));
    wait_for_frames(window);
    ASSERT_TRUE(xdotool("click 4"));
    ASSERT_TRUE(xdotool("click 4"));
    EXPECT_TRUE(wait_for_pixel(window, 700, 500, green)) << "the wheel did not zoom about the cursor";
    EXPECT_TRUE(near_colour(read_window_pixel(window, 660, 500), red, 30));
    send_close_request(window);
    EXPECT_EQ(wait_process(pid, 30), 0);
}

// The real example files, each with the shared include folder as ORVALIS_INCLUDE_PATH: every
// include is found, every annotation read, every vertex section and buffer shader built, and
// nothing stops them. An include file run alone says it is one.
TEST(Fragmentarium, TheRealExamplesGetPastThePreprocessing) {
    const std::string root = std::string(ORVALIS_SOURCE_DIR) + "/../shared/fixtures/hosts/fragmentarium";
    if (access((root + "/include/3D.frag").c_str(), R_OK) != 0) GTEST_SKIP() << "no shared fixtures at " << root;
    struct Case {
        const char* file;
        std::set<std::string> stopped_by;  // the directives the driver refuses
        bool include_file;                 // says it is an include file first
    } cases[] = {
        {"examples/2D Systems/Ducks.frag", {}, false},
        {"examples/2D Systems/Game of Life.frag", {}, false},
        {"examples/2D Systems/Mandelbrot.frag", {}, false},
        {"examples/Historical 3D Fractals/Mandelbox.frag", {}, false},
        {"examples/Historical 3D Fractals/Mandelbulb.frag", {}, false},
        {"examples/Kaleidoscopic IFS/Menger.frag", {}, false},
        {"examples/Knighty Collection/Doyle-Spirals.frag", {}, false},
        {"examples/TestSuite/BufferShaderUniforms_Main.frag", {}, false},
        {"examples/TestSuite/BufferShaderUniforms_BufferShader.frag", {}, true},
        {"examples/Tutorials/01 - Simple 2D Escape Time Fractal.frag", {}, false},
        {"examples/Tutorials/04 - Textures.frag", {}, false},
        {"include/MathUtils.frag", {}, true},
        {"include/Complex.frag", {}, true},
    };
    setenv("ORVALIS_INCLUDE_PATH", (root + "/include").c_str(), 1);
    const std::string dir = enter_temp_dir();  // the fixtures' folder is only read
    for (const Case& c : cases) {
        const ProcessOutcome check = run(dir, {"--check", root + "/" + c.file});
        EXPECT_EQ(check.status, c.stopped_by.empty() && !c.include_file ? 0 : 1) << c.file << "\n" << check.err;
        std::istringstream lines(check.err);
        std::string line;
        std::set<std::string> stopped_by;
        bool first = true;
        while (std::getline(lines, line)) {
            // "FILE:LINE:COLUMN: error: ..." at a line of FILE.
            const size_t error = line.find(": error: ");
            ASSERT_NE(error, std::string::npos) << c.file << ": " << line;
            const std::string place = line.substr(0, error);
            const size_t column = place.rfind(':'), row = place.rfind(':', column - 1);
            const std::string file = place.substr(0, row);
            const int number = atoi(place.c_str() + row + 1);
            std::ifstream text(file);
            std::string source_line;
            for (int i = 0; i < number && std::getline(text, source_line); ++i) {
            }
            std::string name;
            size_t at = 0;
            ASSERT_TRUE(directive_at(source_line, 0, &name, &at)) << c.file << ": " << line;
            if (first && c.include_file) {
                EXPECT_EQ(line.substr(error), ": error: #error this is an include file (it says donotrun): "
                                              "open a shader that includes it") << c.file;
                EXPECT_EQ(name, "donotrun");
            } else {
                EXPECT_NE(line.find("Illegal non-directive after #"), std::string::npos) << c.file << ": " << line;
                stopped_by.insert(name);
            }
            first = false;
        }
        EXPECT_EQ(stopped_by, c.stopped_by) << c.file << "\n" << check.err;
    }
    unsetenv("ORVALIS_INCLUDE_PATH");
}

// Fragmentarium's own include files that need nothing of its renderer (Complex.frag,
// MathUtils.frag, QuilezLib.frag) build and draw in a shader of ours, found through
// ORVALIS_INCLUDE_PATH: i * i = -1, and z turned a quarter about z is y.
TEST(Fragmentarium, TheRealMathIncludesDraw) {
    const std::string include = std::string(ORVALIS_SOURCE_DIR) + "/../shared/fixtures/hosts/fragmentarium/include";
    if (access((include + "/Complex.frag").c_str(), R_OK) != 0) GTEST_SKIP() << "no shared fixtures at " << include;
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs",
               "#include \"Complex.frag\"\n#include \"MathUtils.frag\"\n#include \"QuilezLib.frag\"\n"
               "void main() {\n"
               "    vec2 z = cMul(vec2(0.0, 1.0), vec2(0.0, 1.0));\n"
               "    vec3 turned = rotationMatrix3(vec3(0.0, 0.0, 1.0), 90.0) * vec3(1.0, 0.0, 0.0);\n"
               "    gl_FragColor = vec4(-z.x, abs(turned.y), abs(turned.x), 1.0);\n"
               "}\n");
    setenv("ORVALIS_INCLUDE_PATH", include.c_str(), 1);
    const ProcessOutcome check = run(dir, {"--check"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_TRUE(near_colour(first_pixel(dir), Rgba{255, 255, 0, 255}));
    unsetenv("ORVALIS_INCLUDE_PATH");
}

// A "#vertex" ... "#endvertex" section, in the file run or an included one, is the program's
// vertex shader: its varyings reach the fragment shader, its sliders are controls (--set
// reaches them), pixelSize is 1 over the size drawn, and its messages keep the file's lines.
TEST(Fragmentarium, VertexSectionsAreTheVertexShader) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/setup.frag",
               "#donotrun\n#vertex\nuniform float Shift; slider[0,0.5,1]\nuniform vec2 pixelSize;\n"
               "varying vec2 given;\nvoid main() {\n    gl_Position = gl_Vertex;\n"
               "    given = vec2(Shift, pixelSize.x * 4.0);\n}\n#endvertex\n");
    write_file(dir + "/main.frag",
               "#include \"setup.frag\"\nvarying vec2 given;\n"
               "void main() { gl_FragColor = vec4(given, 0.0, 1.0); }\n");
    EXPECT_TRUE(near_colour(first_pixel(dir, {"main.frag"}), Rgba{128, 255, 0, 255}));
    EXPECT_TRUE(near_colour(first_pixel(dir, {"--set", "Shift=1", "main.frag"}), Rgba{255, 255, 0, 255}));
    write_file(dir + "/bad.frag",
               "varying vec2 given;\n#vertex\nvarying vec2 given;\nvoid main() {\n"
               "    gl_Position = gl_Vertex + undeclared;\n}\n#endvertex\n"
               "void main() { gl_FragColor = vec4(given, 0.0, 1.0); }\n");
    const ProcessOutcome check = run(dir, {"--check", "bad.frag"});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.err.find("bad.frag:5:"), std::string::npos) << check.err;
}

// A buffer line that cannot be followed is said at its place: a format the workbench has no
// buffer of, a buffer shader that is not found.
TEST(Fragmentarium, BufferLinesThatCannotBeFollowedAreSaid) {
    const std::string dir = enter_temp_dir();
    const struct {
        const char* text;
        const char* said;
    } cases[] = {
        {"// lines\n#buffer RGBA9\nvoid main() { gl_FragColor = vec4(1.0); }\n",
         "shader.frag:2:1: error: #buffer takes RGBA32F, RGBA16 or RGBA8, not 'RGBA9'"},
        {"#buffer RGBA8\n#buffershader \"missing.frag\"\nvoid main() { gl_FragColor = vec4(1.0); }\n",
         "shader.frag:2:1: error: #buffershader: cannot find 'missing.frag'"},
    };
    for (const auto& c : cases) {
        write_file(dir + "/shader.frag", c.text);
        const ProcessOutcome check = run(dir, {"--check", "shader.frag"});
        EXPECT_EQ(check.status, 1) << c.text;
        EXPECT_NE(check.err.find(c.said), std::string::npos) << check.err;
    }
}

// The real examples draw a sensible image at a small size: not one flat colour (more than a
// few colours), with a pixel check where the image is known: the Mandelbrot set's inside
// (the middle, at the tutorial's default view) is black. Those with a "Default" preset are
// drawn with it, as their author left them (without it the 3D ones look at their object from
// afar, a small blot on the background).
TEST(Fragmentarium, TheRealExamplesDraw) {
    const std::string root = std::string(ORVALIS_SOURCE_DIR) + "/../shared/fixtures/hosts/fragmentarium";
    if (access((root + "/include/3D.frag").c_str(), R_OK) != 0) GTEST_SKIP() << "no shared fixtures at " << root;
    struct Case {
        const char* file;
        bool default_preset;
        bool black_middle;
    } cases[] = {
        {"examples/2D Systems/Ducks.frag", true, false},
        {"examples/2D Systems/Mandelbrot.frag", true, false},
        {"examples/Historical 3D Fractals/Mandelbox.frag", true, false},
        {"examples/Historical 3D Fractals/Mandelbulb.frag", true, false},
        {"examples/Kaleidoscopic IFS/Menger.frag", true, false},
        {"examples/Knighty Collection/Doyle-Spirals.frag", true, false},
        {"examples/TestSuite/BufferShaderUniforms_Main.frag", false, false},
        {"examples/Tutorials/01 - Simple 2D Escape Time Fractal.frag", false, true},
        {"examples/Tutorials/04 - Textures.frag", true, false},
    };
    setenv("ORVALIS_INCLUDE_PATH", (root + "/include").c_str(), 1);
    const std::string dir = enter_temp_dir();
    for (const Case& c : cases) {
        std::vector<std::string> args{"--render", "out.png", "--size", "64x36"};
        if (c.default_preset) args.insert(args.end(), {"--preset", "Default"});
        args.push_back(root + "/" + c.file);
        const ProcessOutcome made = run(dir, args);
        ASSERT_EQ(made.status, 0) << c.file << "\n" << made.err;
        const Image image = read_png(dir + "/out.png");
        ASSERT_EQ(image.width, 64) << c.file;
        std::set<int> colours;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const Rgba p = image.at(x, y);
                colours.insert(p.r * 65536 + p.g * 256 + p.b);
            }
        EXPECT_GT(colours.size(), 20u) << c.file;
        if (c.black_middle) {
            EXPECT_TRUE(near_colour(image.at(32, 18), Rgba{0, 0, 0, 255})) << c.file;
        }
    }
    unsetenv("ORVALIS_INCLUDE_PATH");
}

// The real image-based lighting include (read from the shared fixtures, skipped without
// them) lights a sphere with its "file[...]" HDR panoramas, here made flat (0.5, 1, 1.5)
// beside the shader: the background it shows is that colour, its blue above its green (a
// picture clamped at 1 would show them equal), and no sampler reads black.
TEST(Fragmentarium, TheRealImageBasedLightingReadsItsHdrPictures) {
    const std::string include = std::string(ORVALIS_SOURCE_DIR) + "/../shared/fixtures/hosts/fragmentarium/include";
    if (access((include + "/IBL-Raytracer.frag").c_str(), R_OK) != 0) GTEST_SKIP() << "no shared fixtures at " << include;
    const std::string dir = enter_temp_dir();  // the fixtures' folder is only read
    std::string panorama = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 4\n";
    for (int i = 0; i < 8; ++i) panorama += "\x40\x80\xc0\x81";
    write_file(dir + "/Ditch-River_2k.hdr", panorama);
    write_file(dir + "/Ditch-River_env.hdr", panorama);
    write_file(dir + "/ibl.frag", "#include \"IBL-Raytracer.frag\"\nfloat DE(vec3 p) { return length(p) - 1.0; }\n");
    const ProcessOutcome made = run(dir, {"--render", "out.png", "--size", "64x36", "-I", include, "-I", dir, "ibl.frag"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err.find("reads black"), std::string::npos) << made.err;
    const Image image = read_png(dir + "/out.png");
    ASSERT_EQ(image.width, 64);
    const Rgba corner = image.at(0, 0);
    EXPECT_GT(corner.r, 64) << corner.r << "," << corner.g << "," << corner.b;
    EXPECT_GT(corner.g, corner.r + 8) << corner.r << "," << corner.g << "," << corner.b;
    EXPECT_GT(corner.b, corner.g + 8) << corner.r << "," << corner.g << "," << corner.b;
}

// Game of Life keeps its cells in its own "#buffer" (RGBA16), read back as backbuffer with
// nearest texels: its first frame is the seeded ring (red) on black, and frames later the
// ring has changed (cells were born and died), so it runs.
TEST(Fragmentarium, TheRealGameOfLifeRuns) {
    const std::string root = std::string(ORVALIS_SOURCE_DIR) + "/../shared/fixtures/hosts/fragmentarium";
    if (access((root + "/include/2D.frag").c_str(), R_OK) != 0) GTEST_SKIP() << "no shared fixtures at " << root;
    setenv("ORVALIS_INCLUDE_PATH", (root + "/include").c_str(), 1);
    const std::string dir = enter_temp_dir();
    const ProcessOutcome made = run(dir, {"--render", "g-%02d.png", "--frames", "6", "--size", "96x54",
                                          root + "/examples/2D Systems/Game of Life.frag"});
    unsetenv("ORVALIS_INCLUDE_PATH");
    ASSERT_EQ(made.status, 0) << made.err;
    const Image first = read_png(dir + "/g-00.png"), last = read_png(dir + "/g-05.png");
    ASSERT_EQ(first.width, 96);
    ASSERT_EQ(last.width, 96);
    EXPECT_TRUE(near_colour(first.at(2, 2), Rgba{0, 0, 0, 255}));
    int red = 0;
    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x) red += first.at(x, y).r > 128;
    EXPECT_GT(red, 0);
    EXPECT_NE(first.rgb, last.rgb);
}

// A program that adds a frame to its "#buffer" (here noise about mid grey) and a buffer shader
// that shows the average: the accumulated image refines while nothing changes, so each frame
// differs from the one before by less than the last did.
const char kNoiseAdded[] =
    "#buffer RGBA32F\n#buffershader \"show.frag\"\n"
    "uniform sampler2D backbuffer;\nuniform vec2 pixelSize;\nuniform int subframe;\n"
    "void main() {\n"
    "    float n = fract(sin(dot(gl_FragCoord.xy + float(subframe) * 17.0, vec2(12.9898, 78.233))) * 43758.5453);\n"
    "    gl_FragColor = texture2D(backbuffer, gl_FragCoord.xy * pixelSize) + vec4(vec3(n), 1.0);\n"
    "}\n";
const char kShowAverage[] =
    "#donotrun\n#vertex\nvarying vec2 place;\nvoid main() { gl_Position = gl_Vertex; place = gl_Vertex.xy * 0.5 + 0.5; }\n#endvertex\n"
    "uniform sampler2D frontbuffer;\nvarying vec2 place;\n"
    "void main() { vec4 sum = texture2D(frontbuffer, place); gl_FragColor = vec4(sum.rgb / sum.a, 1.0); }\n";

TEST(Fragmentarium, AProgressiveImageRefinesWhileNothingChanges) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/noise.frag", kNoiseAdded);
    write_file(dir + "/show.frag", kShowAverage);
    const ProcessOutcome made = run(dir, {"--render", "f-%02d.png", "--frames", "8", "--size", "24x24", "noise.frag"});
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<Image> frames;
    for (int i = 0; i < 8; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/f-%02d.png", i);
        frames.push_back(read_png(dir + name));
        ASSERT_EQ(frames.back().width, 24) << name;
    }
    // The mean difference of each frame from the one before it.
    auto difference = [&](int a, int b) {
        double sum = 0;
        for (size_t i = 0; i < frames[a].rgb.size(); ++i) sum += std::abs(frames[a].rgb[i] - frames[b].rgb[i]);
        return sum / static_cast<double>(frames[a].rgb.size());
    };
    const double early = difference(0, 1), middle = difference(3, 4), late = difference(6, 7);
    EXPECT_GT(early, 20.0);  // the first frame is noise, the second the mean of two
    EXPECT_LT(middle, early);
    EXPECT_LT(late, middle);
    EXPECT_GT(late, 0.0);  // still refining: not stopped
    // The average tends to mid grey.
    double mean = 0;
    for (unsigned char c : frames[7].rgb) mean += c;
    EXPECT_NEAR(mean / static_cast<double>(frames[7].rgb.size()), 128.0, 20.0);
}

// A progressive image that reads the time too (Fragmentarium's Mandelbulb turns with it) is
// an image of one time: its samples are not averaged across times, which would smear it and
// stop it at the limit. In a render each frame is its own time's image alone, here the
// fraction of the time in seconds, as the first frame of a render from that time shows it.
TEST(Fragmentarium, AProgressiveImageOfTheTimeStartsAgainAsTheTimeMoves) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/timed.frag",
               "#buffer RGBA32F\n#buffershader \"show.frag\"\n"
               "uniform sampler2D backbuffer;\nuniform vec2 pixelSize;\nuniform int subframe;\nuniform float time;\n"
               "void main() {\n"
               "    float weight = subframe >= 0 ? 1.0 : 0.0;\n"
               "    gl_FragColor = texture2D(backbuffer, gl_FragCoord.xy * pixelSize) + weight * vec4(vec3(fract(time)), 1.0);\n"
               "}\n");
    write_file(dir + "/show.frag", kShowAverage);
    const ProcessOutcome made =
        run(dir, {"--render", "f-%d.png", "--frames", "4", "--fps", "4", "--time", "100", "--size", "4x4", "timed.frag"});
    ASSERT_EQ(made.status, 0) << made.err;
    // Frame i at t = 0.1 + i / 4 seconds.
    for (int i = 0; i < 4; ++i) {
        const Image frame = read_png(dir + "/f-" + std::to_string(i) + ".png");
        ASSERT_EQ(frame.width, 4) << i;
        const int grey = static_cast<int>(std::lround((0.1 + i * 0.25) * 255));
        EXPECT_TRUE(near_colour(frame.at(1, 1), Rgba{grey, grey, grey, 255})) << "frame " << i << ": " << frame.at(1, 1).r;
    }
}

// In the window, the same image refines while the time is held (Space), up to the limit: the
// buffer shader shows how many samples the buffer holds, of --held-samples 8: one while the
// clock runs (each frame another time), eight once it is held, one again when it runs on.
TEST(Fragmentarium, AProgressiveImageOfTheTimeRefinesWhileTheTimeIsHeld) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs",
               "#buffer RGBA32F\n#buffershader \"count.frag\"\n"
               "uniform sampler2D backbuffer;\nuniform vec2 pixelSize;\nuniform int subframe;\nuniform float time;\n"
               "void main() {\n"
               "    float sample = step(-1.0, time) * (subframe >= 0 ? 1.0 : 0.0);\n"
               "    gl_FragColor = texture2D(backbuffer, gl_FragCoord.xy * pixelSize) + vec4(sample);\n"
               "}\n");
    write_file(dir + "/count.frag",
               "#donotrun\n#vertex\nvarying vec2 place;\nvoid main() { gl_Position = gl_Vertex; place = gl_Vertex.xy * 0.5 + 0.5; }\n"
               "#endvertex\nuniform sampler2D frontbuffer;\nvarying vec2 place;\n"
               "void main() { gl_FragColor = vec4(vec3(texture2D(frontbuffer, place).a / 8.0), 1.0); }\n");
    int pid = 0;
    const unsigned long window = start_window(dir, {"--held-samples", "8"}, &pid);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(wait_for_focus(window));
    const Rgba one{32, 32, 32, 255}, eight{255, 255, 255, 255};
    ASSERT_TRUE(wait_for_pixel(window, 640, 360, one, true, 3)) << read_file(dir + "/stderr.txt");
    wait_for_frames(window);
    EXPECT_TRUE(near_colour(read_window_pixel(window, 640, 360), one, 3)) << "samples of other times were averaged";
    ASSERT_TRUE(xdotool("key space"));
    EXPECT_TRUE(wait_for_pixel(window, 640, 360, eight, true, 3)) << "the held image did not refine";
    ASSERT_TRUE(xdotool("key space"));
    EXPECT_TRUE(wait_for_pixel(window, 640, 360, one, true, 3)) << "the running clock did not start it again";
    send_close_request(window);
    EXPECT_EQ(wait_process(pid, 30), 0);
}

// In the window, a change (here a rebuild, the file saved with another colour) zeroes the
// buffer and starts the count again: the new image is the new colour alone, not the average
// of the frames before and after it (with --held-samples 8 the red had stopped at 8 frames,
// and the count must start again for the green to be drawn at all).
TEST(Fragmentarium, AProgressiveImageStartsAgainOnAChange) {
    const std::string dir = enter_temp_dir();
    const std::string added =
        "#buffer RGBA32F\n#buffershader \"show.frag\"\n"
        "uniform sampler2D backbuffer;\nuniform vec2 pixelSize;\nuniform int subframe;\n"
        "void main() {\n"
        "    vec4 weight = vec4(subframe >= 0 ? 1.0 : 0.0);\n"
        "    gl_FragColor = texture2D(backbuffer, gl_FragCoord.xy * pixelSize) + weight * COLOUR;\n"
        "}\n";
    auto with = [&](const std::string& colour) {
        std::string text = added;
        text.replace(text.find("COLOUR"), 6, colour);
        return text;
    };
    write_file(dir + "/shader.fs", with("vec4(1.0, 0.0, 0.0, 1.0)"));
    write_file(dir + "/show.frag", kShowAverage);
    int pid = 0;
    const unsigned long window = start_window(dir, {"--watch", "--held-samples", "8"}, &pid);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(wait_for_pixel(window, 640, 360, Rgba{255, 0, 0, 255})) << read_file(dir + "/stderr.txt");
    wait_for_frames(window);
    write_file(dir + "/shader.fs", with("vec4(0.0, 1.0, 0.0, 1.0)"));
    EXPECT_TRUE(wait_for_pixel(window, 640, 360, Rgba{0, 255, 0, 255}, true, 10))
        << read_file(dir + "/stderr.txt");
    send_close_request(window);
    EXPECT_EQ(wait_process(pid, 30), 0);
}


// The mean difference of two images of one size, in 8-bit levels a channel.
double mean_difference(const Image& a, const Image& b) {
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(a.rgb[i] - b.rgb[i]);
    return sum / static_cast<double>(a.rgb.size());
}

// Renders frames first to first + count - 1 of a real example at its Default preset into
// dir's f-NNN.png files (the frames before them drawn and not written) and reads them.
std::vector<Image> real_frames(const std::string& dir, const std::string& file, const char* size,
                               int first, int count) {
    const ProcessOutcome made =
        run(dir, {"--render", "f-%03d.png", "--frames", std::to_string(count), "--first-frame",
                  std::to_string(first), "--size", size, "--preset", "Default", file});
    EXPECT_EQ(made.status, 0) << file << "\n" << made.err;
    std::vector<Image> frames;
    for (int i = first; i < first + count; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/f-%03d.png", i);
        frames.push_back(read_png(dir + name));
        unlink((dir + name).c_str());
    }
    return frames;
}

// The real progressive examples that do not read the time (the 3D raytracer's Mandelbox, the
// 2D Mandelbrot) refine as Fragmentarium's do: frame i of a render is the buffer after i + 1
// subframes, and the image of n subframes differs from that of 2n by less as n grows (2, 4,
// 8, 16), yet they go on refining; at the limit (256 subframes without --held-samples) the
// last subframe drawn is the image from then on. (The Mandelbulb turns with the time: see
// AProgressiveImageOfTheTimeStartsAgainAsTheTimeMoves.)
TEST(Fragmentarium, TheRealProgressiveExamplesConvergeAndStopAtTheLimit) {
    const std::string root = std::string(ORVALIS_SOURCE_DIR) + "/../shared/fixtures/hosts/fragmentarium";
    if (access((root + "/include/3D.frag").c_str(), R_OK) != 0) GTEST_SKIP() << "no shared fixtures at " << root;
    setenv("ORVALIS_INCLUDE_PATH", (root + "/include").c_str(), 1);
    const std::string dir = enter_temp_dir();
    for (const char* file : {"examples/Historical 3D Fractals/Mandelbox.frag", "examples/2D Systems/Mandelbrot.frag"}) {
        const std::vector<Image> frames = real_frames(dir, root + "/" + file, "160x90", 0, 32);
        ASSERT_EQ(frames.size(), 32u);
        for (const Image& frame : frames) ASSERT_EQ(frame.width, 160) << file;
        // |image(n) - image(2n)| for n = 1, 2, 4, 8, 16 (image(n) is frame n - 1).
        std::vector<double> steps;
        for (int n = 1; n <= 16; n *= 2) steps.push_back(mean_difference(frames[n - 1], frames[2 * n - 1]));
        std::ostringstream said;
        for (double step : steps) said << " " << step;
        for (size_t i = 1; i < steps.size(); ++i) EXPECT_LT(steps[i], steps[i - 1]) << file << ":" << said.str();
        EXPECT_LT(steps.back(), steps.front() / 2) << file << ":" << said.str();
        EXPECT_GT(steps.back(), 0.0) << file << ": stopped refining early";
        // At the limit: subframes 254 and 255 are drawn, and then nothing more.
        const std::vector<Image> last = real_frames(dir, root + "/" + file, "16x9", 254, 4);
        ASSERT_EQ(last.size(), 4u);
        for (const Image& frame : last) ASSERT_EQ(frame.width, 16) << file;
        EXPECT_TRUE(last[0].rgb != last[1].rgb) << file << ": the last subframe was not drawn";
        EXPECT_TRUE(last[1].rgb == last[2].rgb) << file << ": drawn on past the limit";
        EXPECT_TRUE(last[1].rgb == last[3].rgb) << file << ": drawn on past the limit";
    }
    unsetenv("ORVALIS_INCLUDE_PATH");
}

}  // namespace
