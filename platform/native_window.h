// The platform's own handle of a window, for libraries that talk to the platform directly
// (the UI library places the input-method composition window with it on Windows).
#pragma once

struct GLFWwindow;

// The native handle, or nullptr where the platform has no use for it.
void* native_window_handle(GLFWwindow* window);
