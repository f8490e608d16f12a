// Application shell. Everything runs on the main thread, with the one GL context current
// from start-up to termination.
#include "app/app.h"

#include "platform/close_request.h"
#include "platform/file_watch.h"
#include "platform/gl_entry_points.h"
#include "platform/tick_counter.h"
#include "ui_backend/ui_backend.h"
#include "workbench/parameter_panel.h"
#include "workbench/raymarch_pass.h"
#include "workbench/shader_inputs.h"
#include "workbench/shader_program.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdio>
#include <sys/stat.h>  // Required for: stat()

const char* const kWindowTitle = "ImGui+demoscene example";

void glfw_error_callback(int error, const char* description) {
    fprintf(stderr, "Error %d: %s\n", error, description);
}

// The UI library's settings file, and the largest one it is given to read. The workbench
// writes under 200 bytes there (one panel and the library's own debug window); 64 KiB leaves
// room for hundreds of windows, yet keeps a huge file from holding up the first frame.
static const char kSettingsFileName[] = "imgui.ini";
static const off_t kMaxSettingsFileSize = 64 * 1024;

// False, with one line on stderr saying why, when the settings file exists but is not a
// regular file of a sensible size: the UI library would block on a FIFO or spend minutes
// parsing a huge file. The panel then starts at its default place and the file is left alone.
static bool settings_file_usable() {
    struct stat info {};
    if (stat(kSettingsFileName, &info) != 0) return true;  // none yet: the library makes it
    if (!S_ISREG(info.st_mode)) {
        fprintf(stderr, "%s: not a regular file; panel settings are neither loaded nor saved\n",
                kSettingsFileName);
        return false;
    }
    if (info.st_size > kMaxSettingsFileSize) {
        fprintf(stderr, "%s: larger than %ld bytes; panel settings are neither loaded nor saved\n",
                kSettingsFileName, static_cast<long>(kMaxSettingsFileSize));
        return false;
    }
    return true;
}

// UI start-up: the UI library's context, the backend for the window, the dark style.
static void start_ui(GLFWwindow* window) {
    ImGui::CreateContext();
    if (!settings_file_usable()) ImGui::GetIO().IniFilename = nullptr;
    ui_backend_init(window, true);
    ImGui::StyleColorsDark();
}

// UI render stage: finishes the UI frame and draws it over the image.
static void render_ui() {
    ImGui::Render();
    ui_backend_render_draw_data(ImGui::GetDrawData());
}

// UI shut-down: the backend's cursors and font texture, then the UI context.
static void stop_ui() {
    ui_backend_shutdown();
    ImGui::DestroyContext();
}

// Selects a program for drawing (0 for the fixed-function pipeline).
static void use_program(GLuint program) {
    gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(program);
}

GLFWwindow* start_workbench(ShaderParams& params) {
    // Registered first, so that a failing initialisation is reported too.
    glfwSetErrorCallback(glfw_error_callback);
    if (!glfwInit()) return nullptr;
    GLFWwindow* window = glfwCreateWindow(kWindowWidth, kWindowHeight, kWindowTitle, nullptr,
                                          nullptr);
    if (!window) {
        // The error callback has said why; nothing can run without a window.
        glfwTerminate();
        return nullptr;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    // A compile error shows its box here, before the first frame.
    build_shader_program();
    start_tick = static_cast<int32_t>(get_tick_count());
    start_ui(window);
    params = ShaderParams{};
    use_program(g_program);
    return window;
}

// The window's part of the frame's shader inputs: the size drawn to, the cursor over the
// image (in framebuffer pixels from the bottom left; not while the UI has the mouse), the
// frame rate and the date.
static void update_frame_inputs(GLFWwindow* window, int width, int height) {
    FrameInputs& inputs = g_frame_inputs;
    inputs.width = static_cast<float>(width);
    inputs.height = static_cast<float>(height);
    int window_width = 0, window_height = 0;
    glfwGetWindowSize(window, &window_width, &window_height);
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    const float scale_x = window_width > 0 ? static_cast<float>(width) / window_width : 1.0f;
    const float scale_y = window_height > 0 ? static_cast<float>(height) / window_height : 1.0f;
    const float pixel_x = static_cast<float>(x) * scale_x;
    const float pixel_y = static_cast<float>(height) - static_cast<float>(y) * scale_y;
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.WantCaptureMouse) {
        inputs.cursor[0] = pixel_x;
        inputs.cursor[1] = pixel_y;
    }
    const bool left_down = glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS;
    track_shadertoy_mouse(pixel_x, pixel_y, left_down, io.WantCaptureMouse,
                          inputs.shadertoy_mouse);
    inputs.frame_rate = io.Framerate;
    current_date(inputs.date);
}

void run_frame(GLFWwindow* window, ShaderParams& params) {
    glfwPollEvents();
    ui_backend_new_frame();
    check_shader_saved();
    check_reload_key();
    draw_parameter_panel(params);

    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
    glClear(GL_COLOR_BUFFER_BIT);

    update_frame_inputs(window, width, height);
    draw_raymarch_pass(params);

    // The UI is drawn by the fixed-function pipeline, with no program selected.
    use_program(0);
    render_ui();
    use_program(g_program);

    glfwSwapBuffers(window);
}

void stop_workbench() {
    stop_ui();
    // Terminating also destroys the window and its context, and the program with it.
    glfwTerminate();
}

int run_workbench(bool watch) {
    // Watching starts before the first build, so no save after it is missed.
    if (watch && !file_watch_start("shader.fs")) return 2;
    ShaderParams params;
    install_close_request_handlers();
    GLFWwindow* window = start_workbench(params);
    if (!window) return 1;
    while (!glfwWindowShouldClose(window)) {
        run_frame(window, params);
        // Ctrl+C or SIGTERM closes the window as its close button does.
        if (close_requested()) glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
    stop_workbench();
    file_watch_stop();
    return 0;
}
