// Application shell. Everything runs on the main thread, with the one GL context current
// from start-up to termination.
#include "app/app.h"

#include "platform/gl_entry_points.h"
#include "platform/tick_counter.h"
#include "ui_backend/ui_backend.h"
#include "workbench/parameter_panel.h"
#include "workbench/raymarch_pass.h"
#include "workbench/shader_program.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdio>

const char* const kWindowTitle = "ImGui+demoscene example";

void glfw_error_callback(int error, const char* description) {
    fprintf(stderr, "Error %d: %s\n", error, description);
}

// UI start-up: the UI library's context, the backend for the window, the dark style.
static void start_ui(GLFWwindow* window) {
    ImGui::CreateContext();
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

void run_frame(GLFWwindow* window, ShaderParams& params) {
    glfwPollEvents();
    ui_backend_new_frame();
    check_reload_key();
    draw_parameter_panel(params);

    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.45f, 0.55f, 0.60f, 1.00f);
    glClear(GL_COLOR_BUFFER_BIT);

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

int run_workbench() {
    ShaderParams params;
    GLFWwindow* window = start_workbench(params);
    if (!window) return 1;
    while (!glfwWindowShouldClose(window)) run_frame(window, params);
    stop_workbench();
    return 0;
}
