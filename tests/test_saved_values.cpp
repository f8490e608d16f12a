// The values file beside the shader and the presets: its text read and written back, and
// --preset in renders (a saved preset, a source's #preset block, --set over it).
#include "controls/saved_values.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(SavedValues, TextIsReadAndWrittenBackKeepingWhatItCannotRead) {
    const std::string text =
        "# kept by hand\n"
        "gain = 0.5\n"
        "tint=0,1, 0\n"
        "this is not a value\n"
        "2x = 1\n"
        "\n"
        "[Sunset glow]\n"
        "gain = 0.75\n"
        "[Empty]\n";
    std::vector<std::string> warnings;
    const ValuesFile values = parse_values_text(text, "s.fs.values", &warnings);
    ASSERT_EQ(values.sections.size(), 3u);
    EXPECT_EQ(values.sections[1].preset, "Sunset glow");
    EXPECT_EQ(values.sections[2].preset, "Empty");
    ASSERT_EQ(values.sections[0].lines.size(), 5u);
    EXPECT_EQ(values.sections[0].lines[1].name, "gain");
    EXPECT_EQ(values.sections[0].lines[2].value, "0,1, 0");
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "s.fs.values:4: warning: not a \"name = value\" line; kept as it is",
                            "s.fs.values:5: warning: not a \"name = value\" line; kept as it is"}));
    // Written back: every line there, values in one spacing, presets after a blank line.
    EXPECT_EQ(format_values_text(values),
              "# kept by hand\ngain = 0.5\ntint = 0,1, 0\nthis is not a value\n2x = 1\n"
              "\n[Sunset glow]\ngain = 0.75\n\n[Empty]\n");
    EXPECT_EQ(format_values_text(parse_values_text(format_values_text(values), "f", nullptr)),
              format_values_text(values));
}

// Red the gain, green tint's g; the source offers the preset "Bright".
const char kPresetShader[] =
    "#version 120\n"
    "uniform float gain; slider[0,0.25,1]\n"
    "uniform vec3 tint; color[0,0,0]\n"
    "#preset Bright\n"
    "gain = 1\n"
    "tint = 0,1,0 NotLocked\n"
    "#endpreset\n"
    "void main() { gl_FragColor = vec4(gain, tint.g, 0.0, 1.0); }\n";

TEST(SavedValues, PresetsReachTheRender) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", kPresetShader);
    // The file's current values are the window's: a render starts from the defaults.
    write_file(dir + "/shader.fs.values",
               "gain = 0.5\n[Half]\ngain = 0.5\ntint = 0,0.5,0\n[Wrong]\ngain = loud\nother = 1\n");
    struct Case {
        std::vector<std::string> options;
        Rgba colour;
        const char* err;
    } cases[] = {
        {{}, {64, 0, 0, 255}, ""},
        {{"--preset", "Half"}, {128, 128, 0, 255}, ""},
        {{"--preset", "Bright"}, {255, 255, 0, 255}, ""},
        {{"--preset", "Bright", "--set", "gain=0"}, {0, 255, 0, 255}, ""},
        // A value that does not fit is said and left at its default; an unknown name is
        // passed over.
        {{"--preset", "Wrong"}, {64, 0, 0, 255}, "orvalis: --preset Wrong: warning: gain: "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--render", "p.png", "--size", "4x4"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProcessOutcome run = run_without_display(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
        EXPECT_TRUE(near_colour(read_png(dir + "/p.png").at(1, 1), c.colour))
            << (c.options.empty() ? "none" : c.options[1]);
    }
    remove((dir + "/p.png").c_str());
    const ProcessOutcome run = run_without_display(dir, {"--render", "p.png", "--preset", "Dark"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("orvalis: --preset: no preset named 'Dark' (there are Half, Wrong and Bright)\n", 0),
              0u)
        << run.err;
    EXPECT_FALSE(std::ifstream(dir + "/p.png").good());
}

}  // namespace
