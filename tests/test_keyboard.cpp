// The keyboard as a shader input in renders of the built workbench, run as processes without
// a display: every way of asking for it (--channel N=keyboard, a JSON export's keyboard input,
// the VS Code extension's "#iKeyboard") builds, reads no key at all, and has the texture's
// size. (The window's keys are driven in the end-to-end tests.)
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Outcome = ProcessOutcome;

// Shadertoy's form: red is any texel of the three rows set, green and blue the channel's size
// (256 x 3) over 256 and 3.
const char kReadsEveryKey[] =
    "void mainImage(out vec4 o, in vec2 p) {\n"
    "  float any = 0.0;\n"
    "  for (int row = 0; row < 3; ++row)\n"
    "    for (int key = 0; key < 256; ++key) any = max(any, texelFetch(iChannel0, ivec2(key, row), 0).x);\n"
    "  o = vec4(any, iChannelResolution[0].x / 256.0, iChannelResolution[0].y / 3.0, 1.0);\n"
    "}\n";

TEST(Keyboard, RendersReadNoKeyInEveryForm) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/st.fs", kReadsEveryKey);
    write_file(dir + "/st.json",
               shadertoy_json({{"image", "Image", 0, kReadsEveryKey,
                                "{\"channel\": 0, \"ctype\": \"keyboard\", \"id\": 33, "
                                "\"sampler\": {\"filter\": \"linear\", \"wrap\": \"repeat\"}}"}}));
    // The extension's functions and key names: red is any key read as set, green and blue
    // two of the names' codes.
    write_file(dir + "/vs.glsl",
               "#iKeyboard\n"
               "void mainImage(out vec4 o, in vec2 p) {\n"
               "  bool any = isKeyDown(Key_A) || isKeyPressed(Key_LeftArrow) ||\n"
               "             isKeyToggled(Key_Space) || isKeyReleased(Key_F12);\n"
               "  o = vec4(any ? 1.0 : 0.0, float(Key_A) / 255.0, float(Key_UpArrow) / 255.0, 1.0);\n"
               "}\n");
    struct Case {
        std::vector<std::string> args;
        Rgba colour;
    } cases[] = {
        {{"--channel", "0=keyboard", "st.fs"}, {0, 255, 255, 255}},
        {{"st.json"}, {0, 255, 255, 255}},
        {{"vs.glsl"}, {0, 65, 38, 255}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--render", "out.png", "--size", "8x8"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = run_without_display(dir, args);
        const std::string name = c.args.back();
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_EQ(run.err, "") << name;
        EXPECT_TRUE(near_colour(read_png(dir + "/out.png").at(4, 4), c.colour, 0)) << name;
        // --check has nothing to say of it either.
        args.erase(args.begin(), args.begin() + 4);
        args.insert(args.begin(), "--check");
        const Outcome check = run_without_display(dir, args);
        EXPECT_EQ(check.status, 0) << name;
        EXPECT_EQ(check.err, "") << name;
    }
}

// The extension's own keyboard demo builds and draws its keys, none held.
TEST(Keyboard, TheExtensionsDemoBuilds) {
    const std::string demo = ORVALIS_SOURCE_DIR "/../shared/fixtures/hosts/vscode/keyboard.glsl";
    struct stat info {};
    if (stat(demo.c_str(), &info) != 0) GTEST_SKIP() << "no shared fixtures beside the project";
    const std::string dir = enter_temp_dir();
    write_file(dir + "/keyboard.glsl", read_file(demo));
    const Outcome run =
        run_without_display(dir, {"--render", "out.png", "--size", "160x90", "keyboard.glsl"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The left key's disc, drawn dim (not held): a third of red.
    const Rgba left = read_png(dir + "/out.png").at(63, 45);
    EXPECT_NEAR(left.r, 77, 3);
    EXPECT_EQ(left.g, 0);
}

}  // namespace
