// The VS Code shader-toy extension's first-person camera in the window, as a user works it:
// keys held over the image move and turn iViewMatrix.
#include "tests/test_support.h"

#include <gtest/gtest.h>

namespace {

// Black, blue once the view has moved forward (W), green once it has turned right (the
// Right arrow).
const char kView[] =
    "#iFirstPersonControls\n"
    "void mainImage(out vec4 o, in vec2 p) {\n"
    "  o = vec4(0, iViewMatrix[2].x > 0.2 ? 1 : 0, iViewMatrix[3].z > 0.2 ? 1 : 0, 1);\n"
    "}\n";

TEST(VsCodeWindow, FirstPersonKeysMoveAndTurnTheView) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", kView);
    int pid = 0;
    const unsigned long window = start_window(dir, {}, &pid);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(wait_for_focus(window));
    const Rgba black{0, 0, 0, 255}, blue{0, 0, 255, 255}, cyan{0, 255, 255, 255};
    ASSERT_TRUE(wait_for_pixel(window, 640, 360, black)) << read_file(dir + "/stderr.txt");
    ASSERT_TRUE(xdotool("keydown w"));
    const bool forward = wait_for_pixel(window, 640, 360, blue);
    ASSERT_TRUE(xdotool("keyup w"));
    EXPECT_TRUE(forward) << "W moved nothing";
    ASSERT_TRUE(xdotool("keydown Right"));
    const bool turned = wait_for_pixel(window, 640, 360, cyan);
    ASSERT_TRUE(xdotool("keyup Right"));
    EXPECT_TRUE(turned) << "the Right arrow turned nothing";
    send_close_request(window);
    EXPECT_EQ(wait_process(pid, 30), 0);
    EXPECT_NE(read_file(dir + "/shader.fs.values").find("iViewMatrix = "), std::string::npos)
        << read_file(dir + "/shader.fs.values");
}

}  // namespace
