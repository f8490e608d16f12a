// GL entry-point lookup through the windowing library, which asks the platform's GL
// (GLX here, WGL on Windows) for the current context's address of the name; or through the
// lookup an offscreen context put in its place.
#include "platform/gl_entry_points.h"

#include <GLFW/glfw3.h>  // Required for: glfwGetProcAddress()

// All mutable state of this file.
static gl_proc (*g_lookup)(const char* name) = nullptr;

void gl_use_proc_address_lookup(gl_proc (*lookup)(const char* name)) { g_lookup = lookup; }

gl_proc gl_get_proc_address(const char* name) {
    if (g_lookup) return g_lookup(name);
    return reinterpret_cast<gl_proc>(glfwGetProcAddress(name));
}
