// The application shell: start-up, the frame loop's drawing and viewport, and the whole
// program run as a separate process.
#include "app/app.h"
#include "tests/test_support.h"
#include "render/shader_program.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace {

const char kSolidShader[] = "void main(){gl_FragColor=vec4(0.2,0.4,0.6,1.0);}";
// Shows gl_FragCoord against the fixed "resolution": green where the fragment lies inside
// resolution / 2, so the split line shows which size the shader believes in.
const char kResolutionShader[] =
    "uniform vec2 resolution;void main(){"
    "gl_FragColor=vec4(0.0,gl_FragCoord.x<resolution.x*0.5?1.0:0.0,0.0,1.0);}";

TEST(FrameLoop, StartUpBuildsSelectsAndDrawsTheShader) {
    enter_temp_dir();
    record_message_boxes();
    write_file("shader.fs", kSolidShader);
    ShaderParams params;
    params.beat = 7;
    GLFWwindow* window = start_workbench(params);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(params.beat, 1);  // defaults taken at start-up
    EXPECT_EQ(current_program(), static_cast<GLint>(g_program));
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);

    run_frame(window, params);
    // The frame ends with the shader program selected again, ready for the next one.
    EXPECT_EQ(current_program(), static_cast<GLint>(g_program));
    const Rgba centre = read_window_pixel(x11_window_of(window), 640, 360);
    EXPECT_TRUE(near_colour(centre, Rgba{51, 102, 153, 255}))
        << centre.r << "," << centre.g << "," << centre.b;
    stop_workbench();
}

TEST(FrameLoop, ResizeChangesTheViewportButNotResolution) {
    enter_temp_dir();
    record_message_boxes();
    write_file("shader.fs", kResolutionShader);
    ShaderParams params;
    GLFWwindow* window = start_workbench(params);
    ASSERT_NE(window, nullptr);
    run_frame(window, params);

    glfwSetWindowSize(window, 800, 600);
    for (int i = 0; i < 50; ++i) {  // the X server applies the size asynchronously
        int w = 0, h = 0;
        glfwGetFramebufferSize(window, &w, &h);
        if (w == 800 && h == 600) break;
        glfwWaitEventsTimeout(0.02);
    }
    run_frame(window, params);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    // The split stays at x = 640 (half of 1280), not at 400 (half of 800), seen low in the
    // window, clear of the controls (a window of them keeps to the right edge). What the X
    // server shows lags the swap (its image goes over another connection than the reads,
    // and a loaded machine may show an earlier frame a while): frames are drawn until it
    // shows one of the new size.
    auto shown = [&](int x) { return read_window_pixel(x11_window_of(window), x, 590).g; };
    wait_until([&] {
        if (shown(630) == 255 && shown(650) == 0) return true;
        run_frame(window, params);
        return false;
    });
    EXPECT_EQ(shown(630), 255);
    EXPECT_EQ(shown(650), 0);
    stop_workbench();
}

TEST(FrameLoop, MissingShaderDoesNotStopTheLoop) {
    enter_temp_dir();
    record_message_boxes();
    testing::internal::CaptureStderr();
    ShaderParams params;
    GLFWwindow* window = start_workbench(params);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(err, "shader.fs: No such file or directory\n");
    for (int i = 0; i < 3; ++i) run_frame(window, params);
    EXPECT_FALSE(glfwWindowShouldClose(window));
    stop_workbench();
}

TEST(Program, WithoutDisplayExitsWithStatusOneAndSaysWhy) {
    const std::string dir = enter_temp_dir();
    const int pid = start_process(ORVALIS_BINARY, dir, dir + "/stderr.txt", false);
    EXPECT_EQ(wait_process(pid, 30), 1);
    const std::string err = read_file(dir + "/stderr.txt");
    EXPECT_EQ(err.rfind("Error 65544: ", 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
}

TEST(Program, ClosingTheWindowEndsWithStatusZero) {
    const std::string dir = enter_temp_dir();
    write_file("shader.fs", kSolidShader);
    const int pid = start_process(ORVALIS_BINARY, dir, dir + "/stderr.txt");
    const unsigned long window = find_window("ImGui+demoscene example", 30, pid);
    ASSERT_NE(window, 0u);
    send_close_request(window);
    EXPECT_EQ(wait_process(pid, 30), 0);
    EXPECT_EQ(read_file(dir + "/stderr.txt"), "");
}

}  // namespace
