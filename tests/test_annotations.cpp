// Annotations for other tools' controls and the README's own example: Fragmentarium's colour
// with a strength (read, and typed in the window), every uniform kept in the #group it is
// declared in (with the real DE-Raytracer where the shared fixtures are at hand), and the
// documented initializer example building as the README shows it, with the driver's message
// saying what to do without it.
#include "render/own_uniforms.h"
#include "render/shader_program.h"
#include "source/annotations.h"
#include "source/driver_log.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using Outcome = ProcessOutcome;

TEST(Annotations, ColourWithAStrengthIsAColourAndItsStrength) {
    struct Case {
        const char* line;
        std::vector<float> value;  // r, g, b, strength
        float low, high;
        const char* warning;  // "" for none
    } cases[] = {
        {"uniform vec4 AO; color[0,0.7,1,0.0,0.0,0.0];", {0, 0, 0, 0.7f}, 0, 1, ""},
        {"uniform vec4 CamLight; color[0,1,2,1.0,1.0,1.0];", {1, 1, 1, 1}, 0, 2, ""},
        {"uniform vec4 X; color[-1,0.7,1,0.5,0.6,0.6];", {0.5f, 0.6f, 0.6f, 0.7f}, -1, 1, ""},
        // The colour is not held to the strength's range; the strength is.
        {"uniform vec4 Dim; color[0,0.1,0.2,1,1,1]", {1, 1, 1, 0.1f}, 0, 0.2f, ""},
        {"uniform vec4 Far; color[0,3,2,1,1,1]", {1, 1, 1, 3}, 0, 2,
         "c.frag:1:19: warning: 'Far': the default is outside the range"},
    };
    for (const Case& c : cases) {
        const AnnotatedText read = read_annotations(std::string(c.line) + "\n", "c.frag");
        ASSERT_EQ(read.annotations.size(), 1u) << c.line;
        const Annotation& a = read.annotations[0];
        EXPECT_EQ(std::vector<float>(a.value, a.value + a.value_count), c.value) << c.line;
        EXPECT_TRUE(a.colour && a.strength && a.has_range) << c.line;
        EXPECT_EQ(a.low, c.low) << c.line;
        EXPECT_EQ(a.high, c.high) << c.line;
        EXPECT_EQ(read.warnings, std::string(c.warning).empty() ? std::vector<std::string>{}
                                                                : std::vector<std::string>{c.warning})
            << c.line;
        EXPECT_EQ(read.text.find('['), std::string::npos) << read.text;
    }
    // Neither three nor six numbers: a warning that names both forms.
    const AnnotatedText five = read_annotations("uniform vec4 Q; color[0,1,2,3,4]\n", "q.frag");
    ASSERT_EQ(five.warnings.size(), 1u);
    EXPECT_NE(five.warnings[0].find("strength's minimum, default and maximum"), std::string::npos)
        << five.warnings[0];
}

// Light: an annotated float, a colour with strength, a uniform with no annotation and one with
// an annotation that cannot be read; Matrices: a plain matrix; then no group at all.
const char kGrouped[] =
    "varying vec3 org, dir;\n"
    "#group Light\n"
    "uniform float Specular; slider[0,0.4,1.0];\n"
    "uniform vec4 Glow; color[0,0.25,1,1.0,0.5,0.0];\n"
    "uniform float Plain;\n"
    "uniform float Broken; slider[zero,1,2]\n"
    "#group Matrices\n"
    "uniform mat2 M2;\n"
    "uniform float W[2];\n"
    "void main() { gl_FragColor = vec4(Glow.rgb * Glow.a + vec3(Specular + Plain + Broken),\n"
    "                                  M2[0][0] + W[1]); }\n";

TEST(Annotations, EveryUniformStaysInTheGroupItIsDeclaredIn) {
    const AnnotatedText read = read_annotations(kGrouped, "g.frag");
    std::vector<std::string> groups;
    for (const Annotation& a : read.annotations) groups.push_back(a.name + ":" + a.group);
    EXPECT_EQ(groups, (std::vector<std::string>{"Specular:Light", "Glow:Light", "Plain:Light",
                                                "Broken:Light", "M2:Matrices", "W:Matrices"}));
    EXPECT_EQ(read.warnings.size(), 1u);  // Broken's slider, and nothing about Plain or M2

    // The controls: one Light section holding all four, M2 and each element of W under
    // Matrices, Glow a colour with its strength.
    open_test_window(64, 64);
    enter_temp_dir();
    record_message_boxes();
    write_file("shader.fs", kGrouped);
    build_shader_program();
    std::vector<std::string> sections;
    for (const OwnUniform& uniform : g_own_uniforms) {
        if (sections.empty() || sections.back() != uniform.group) sections.push_back(uniform.group);
        if (uniform.name == "Glow") {
            EXPECT_TRUE(uniform.colour && uniform.strength);
            EXPECT_EQ(std::vector<float>(uniform.value, uniform.value + 4),
                      (std::vector<float>{1.0f, 0.5f, 0.0f, 0.25f}));
            EXPECT_EQ(uniform.low, 0.0f);
            EXPECT_EQ(uniform.high, 1.0f);
        }
    }
    EXPECT_EQ(g_own_uniforms.size(), 7u);
    EXPECT_EQ(sections, (std::vector<std::string>{"Light", "Matrices"}));
}

// Starts the workbench on source in dir and waits for its window (0 when none comes).
unsigned long start_window(const std::string& dir, const std::string& source, int* pid) {
    write_file(dir + "/shader.fs", source);
    *pid = start_process(ORVALIS_BINARY, dir, dir + "/stderr.txt");
    return find_window("ImGui+demoscene example", 30, *pid);
}

// Waits until the image (at the panel-free bottom middle) shows colour.
bool image_shows(unsigned long window, Rgba colour) { return wait_for_pixel(window, 640, 650, colour); }

// In the window, as a user works it: the strength of a colour is a slider of its own, and a
// value typed into it reaches the image.
TEST(Annotations, AColoursStrengthIsTypedInItsSlider) {
    const std::string dir = enter_temp_dir();
    int pid = 0;
    const unsigned long window = start_window(dir,
                                              "uniform vec4 Glow; color[0,0.25,1,1.0,0.5,0.0];\n"
                                              "void main() { gl_FragColor = vec4(Glow.rgb * Glow.a, 1.0); }\n",
                                              &pid);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(image_shows(window, Rgba{64, 32, 0, 255}));
    // The slider beside the swatch, on the first row of the window at the top right.
    type_into_slider(window, 1100, 57, "1");
    EXPECT_TRUE(image_shows(window, Rgba{255, 128, 0, 255}));
    send_close_request(window);
    EXPECT_EQ(wait_process(pid, 30), 0);
    // The colour is kept as it was, with the strength typed.
    EXPECT_NE(read_file(dir + "/shader.fs.values").find("Glow = 1,0.5,0,1"), std::string::npos)
        << read_file(dir + "/shader.fs.values");
}

// A group named again (as Fragmentarium's includes do) is one section: its later uniform is
// the fourth row under "Light", where a user finds it and types a value.
TEST(Annotations, AGroupNamedAgainIsOneSection) {
    const std::string dir = enter_temp_dir();
    int pid = 0;
    const unsigned long window = start_window(dir,
                                              "#group Light\n"
                                              "uniform float A; slider[0,0,1]\n"
                                              "uniform float B; slider[0,0,1]\n"
                                              "uniform float C; slider[0,0,1]\n"
                                              "#group Other\n"
                                              "uniform float D; slider[0,0,1]\n"
                                              "#group Light\n"
                                              "uniform float Again; slider[0,0,1]\n"
                                              "void main() { gl_FragColor = vec4(Again, A + B + C + D, 0.0, 1.0); }\n",
                                              &pid);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(image_shows(window, Rgba{0, 0, 0, 255}));
    // The section's title, then rows 23 pixels apart from 77.
    type_into_slider(window, 1100, 77 + 3 * 23, "0.75");
    EXPECT_TRUE(image_shows(window, Rgba{191, 0, 0, 255}));
    send_close_request(window);
    EXPECT_EQ(wait_process(pid, 30), 0);
}

// The real DE-Raytracer of Fragmentarium (GPL, so read from the shared fixtures, not copied):
// its four colours with strength in Light and four in Coloring read without a warning, and
// every uniform of each #group is in it.
TEST(Annotations, TheRealDeRaytracerReadsWhole) {
    const std::string path = std::string(ORVALIS_SOURCE_DIR) +
                             "/../shared/fixtures/hosts/fragmentarium/include/DE-Raytracer.frag";
    std::ifstream file(path, std::ios::binary);
    if (!file) GTEST_SKIP() << "no shared fixtures at " << path;
    std::stringstream text;
    text << file.rdbuf();
    const AnnotatedText read = read_annotations(text.str(), "DE-Raytracer.frag");
    EXPECT_EQ(read.warnings, std::vector<std::string>{});
    int strengths = 0;
    for (const Annotation& a : read.annotations) {
        if (!a.preset.empty()) continue;
        strengths += a.strength;
        if (a.name == "AO" || a.name == "SpotLight" || a.name == "CamLight" || a.name == "Glow") {
            EXPECT_TRUE(a.colour && a.strength) << a.name;
            EXPECT_EQ(a.group, "Light") << a.name;
        }
        if (a.name == "CamLight") {
            EXPECT_EQ(std::vector<float>(a.value, a.value + a.value_count),
                      (std::vector<float>{1, 1, 1, 1}));
            EXPECT_EQ(a.high, 2.0f);
        }
        EXPECT_NE(a.group, "") << a.name;
    }
    EXPECT_EQ(strengths, 8);
}

// The README's example of an initialized uniform, taken from the README itself: it builds as
// shown and starts at its initializer. Without its "#version 120" (a shader of the workbench's
// own kind, handed to the driver as it is) the driver refuses it, and the message says what
// to write.
TEST(OwnKind, TheReadmeInitializerExampleBuildsAsShown) {
    std::ifstream readme(std::string(ORVALIS_SOURCE_DIR) + "/README.md");
    std::string line, example;
    bool in_example = false;
    while (std::getline(readme, line)) {
        if (line == "    #version 120") in_example = true;
        if (in_example && line.compare(0, 4, "    ") != 0) break;
        if (in_example) example += line.substr(4) + "\n";
    }
    ASSERT_NE(example.find("uniform float gain = 0.5;"), std::string::npos) << example;
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", example);
    Outcome run = run_without_display(dir, {"--check"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Looking up (the top row) at gain 0.5, then at gain 1.
    run = run_without_display(dir, {"--render", "a.png", "--size", "8x8"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Rgba half = read_png(dir + "/a.png").at(4, 0);
    run = run_without_display(dir, {"--render", "b.png", "--size", "8x8", "--set", "gain=1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Rgba whole = read_png(dir + "/b.png").at(4, 0);
    EXPECT_GT(half.r, 0);
    EXPECT_NEAR(whole.r, half.r * 2, 2) << half.r << " " << whole.r;

    write_file(dir + "/shader.fs", example.substr(example.find('\n') + 1));
    run = run_without_display(dir, {"--check"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "shader.fs:2:22: error: cannot initialize uniform gain in GLSL 1.10 (GLSL 1.20 "
                       "required); put '#version 120' on the file's first line\n");
}

// The advice the translation adds, by the source's own #version line, and the internal name
// of an ISF image size given back as the author's.
TEST(DriverLog, MessagesSayWhatToDo) {
    const std::string own = "uniform float gain = 0.5;\n";
    const std::string versioned = "#version 110\nuniform float gain = 0.5;\n";
    const std::string log = "0:1(22): error: cannot initialize uniform gain in GLSL 1.10 (GLSL 1.20 required)\n";
    EXPECT_EQ(translate_driver_log(log, "a.fs", true, &own),
              std::vector<std::string>{"a.fs:1:22: error: cannot initialize uniform gain in GLSL 1.10 "
                                       "(GLSL 1.20 required); put '#version 120' on the file's first line"});
    const std::string second = "0:2(22): error: cannot initialize uniform gain in GLSL 1.10 (GLSL 1.20 required)\n";
    EXPECT_EQ(translate_driver_log(second, "a.fs", true, &versioned),
              std::vector<std::string>{"a.fs:2:22: error: cannot initialize uniform gain in GLSL 1.10 "
                                       "(GLSL 1.20 required); raise the file's #version to 120"});
    EXPECT_EQ(translate_driver_log("0:3(7): error: `orvalis_size_cursorImage' undeclared\n", "c.fs", true),
              std::vector<std::string>{"c.fs:3:7: error: `cursorImage' undeclared (IMG_SIZE takes an "
                                       "image input or a TARGET of the ISF header)"});
}

}  // namespace
