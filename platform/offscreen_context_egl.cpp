// Offscreen context on Linux: EGL on Mesa's surfaceless platform, which needs no X server.
// Where EGL cannot give a compatibility context, a hidden window of the windowing library
// stands in (that one needs a display).
#include "platform/offscreen_context.h"

#include "platform/gl_entry_points.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>  // Required for: setenv()

// All mutable state of this file.
static EGLDisplay g_display = EGL_NO_DISPLAY;
static EGLContext g_context = EGL_NO_CONTEXT;
static GLFWwindow* g_hidden_window = nullptr;

static gl_proc egl_lookup(const char* name) {
    return reinterpret_cast<gl_proc>(eglGetProcAddress(name));
}

// A compatibility context on the surfaceless platform, made current; false when EGL has none.
static bool start_egl() {
    // NOTE: why no shader cache? Mesa serves a source it has built before from its disk cache
    // with an empty info log, so a second check of the same file would lose the driver's
    // warnings. Headless runs build one program; compiling it afresh costs little.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    const auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display) return false;
    g_display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (g_display == EGL_NO_DISPLAY || !eglInitialize(g_display, &major, &minor)) {
        g_display = EGL_NO_DISPLAY;
        return false;
    }
    // The default surface type asks for window configs, which the surfaceless platform lacks.
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    const EGLint context_attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                         EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    if (eglBindAPI(EGL_OPENGL_API) &&
        eglChooseConfig(g_display, config_attributes, &config, 1, &count) && count == 1)
        g_context = eglCreateContext(g_display, config, EGL_NO_CONTEXT, context_attributes);
    if (g_context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, g_context)) {
        offscreen_context_stop();
        return false;
    }
    gl_use_proc_address_lookup(egl_lookup);
    return true;
}

static void ignore_glfw_error(int, const char*) {}

// A hidden window's context, made current; false when there is no display either.
static bool start_hidden_window() {
    glfwSetErrorCallback(ignore_glfw_error);
    if (!glfwInit()) return false;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    g_hidden_window = glfwCreateWindow(64, 64, "orvalis offscreen", nullptr, nullptr);
    if (!g_hidden_window) {
        glfwTerminate();
        return false;
    }
    glfwMakeContextCurrent(g_hidden_window);
    gl_use_proc_address_lookup(nullptr);  // the windowing library's own lookup
    return true;
}

bool offscreen_context_start() {
    if (start_egl() || start_hidden_window()) return true;
    fprintf(stderr, "orvalis: no OpenGL compatibility context (neither EGL nor a display)\n");
    return false;
}

void offscreen_context_stop() {
    if (g_display != EGL_NO_DISPLAY) {
        eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (g_context != EGL_NO_CONTEXT) eglDestroyContext(g_display, g_context);
        eglTerminate(g_display);
    }
    g_display = EGL_NO_DISPLAY;
    g_context = EGL_NO_CONTEXT;
    if (g_hidden_window) glfwTerminate();  // destroys the window and its context
    g_hidden_window = nullptr;
    gl_use_proc_address_lookup(nullptr);
}
