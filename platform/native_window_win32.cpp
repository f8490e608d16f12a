// Native window handle on Windows: the window's HWND, with which the UI library places the
// input-method composition window.
#include "platform/native_window.h"

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>  // Required for: glfwGetWin32Window()

void* native_window_handle(GLFWwindow* window) { return glfwGetWin32Window(window); }
