// GL entry points beyond OpenGL 1.1 (the shader calls of GL 2.0), looked up by name through
// the context that is current on this thread.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>  // Required for: the PFNGL...PROC pointer types

using gl_proc = void (*)();

// Returns the address of the named entry point for the current context, or null.
gl_proc gl_get_proc_address(const char* name);

// Where the addresses come from: the windowing library's lookup (nullptr, the default), or
// another context API's own (an offscreen context sets it while it is current).
void gl_use_proc_address_lookup(gl_proc (*lookup)(const char* name));

// Typed form: gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(program).
template <typename Fn>
Fn gl_entry(const char* name) {
    return reinterpret_cast<Fn>(gl_get_proc_address(name));
}
