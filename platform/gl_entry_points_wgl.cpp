// GL entry-point lookup on Windows: wglGetProcAddress, which knows the entry points beyond
// OpenGL 1.1 for the current context; or the lookup an offscreen context put in its place.
#include "platform/gl_entry_points.h"

#include <windows.h>  // Required for: wglGetProcAddress()

// All mutable state of this file.
static gl_proc (*g_lookup)(const char* name) = nullptr;

void gl_use_proc_address_lookup(gl_proc (*lookup)(const char* name)) { g_lookup = lookup; }

gl_proc gl_get_proc_address(const char* name) {
    if (g_lookup) return g_lookup(name);
    return reinterpret_cast<gl_proc>(wglGetProcAddress(name));
}
