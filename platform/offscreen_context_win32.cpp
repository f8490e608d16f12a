// Offscreen context on Windows: a hidden window of the windowing library, whose context is
// a compatibility one by default there.
#include "platform/offscreen_context.h"

#include "platform/gl_entry_points.h"
#include "platform/standard_streams.h"
#include "platform/windowing_libraries.h"

#include <GLFW/glfw3.h>

#include <cstdio>

// All mutable state of this file.
static GLFWwindow* g_hidden_window = nullptr;

static void ignore_glfw_error(int, const char*) {}

bool offscreen_context_start() {
    glfwSetErrorCallback(ignore_glfw_error);
    if (glfwInit()) {
        keep_windowing_libraries_loaded();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        g_hidden_window = glfwCreateWindow(64, 64, "orvalis offscreen", nullptr, nullptr);
        if (g_hidden_window) {
            glfwMakeContextCurrent(g_hidden_window);
            gl_use_proc_address_lookup(nullptr);
            return true;
        }
        glfwTerminate();
    }
    print_text(stderr, "orvalis: no OpenGL compatibility context\n");
    return false;
}

void offscreen_context_stop() {
    if (g_hidden_window) glfwTerminate();  // destroys the window and its context
    g_hidden_window = nullptr;
}
