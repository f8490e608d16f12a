// GL entry-point lookup through the windowing library, which asks the platform's GL
// (GLX here, WGL on Windows) for the current context's address of the name.
#include "platform/gl_entry_points.h"

#include <GLFW/glfw3.h>  // Required for: glfwGetProcAddress()

gl_proc gl_get_proc_address(const char* name) {
    return reinterpret_cast<gl_proc>(glfwGetProcAddress(name));
}
