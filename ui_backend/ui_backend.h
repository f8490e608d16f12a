// The UI backend: glue between the windowing library, OpenGL's fixed-function pipeline and
// the UI library. The input half feeds input, time and display size into the UI library each
// frame; the drawing half uploads the font atlas and draws the UI library's draw lists.
#pragma once

#include <imgui.h>

struct GLFWwindow;
struct GLFWcursor;

// All module state of the backend, alive from ui_backend_init to ui_backend_shutdown.
extern GLFWwindow* g_window;                     // the window the backend serves
extern double g_time;                            // timer at the previous frame start; 0 before
extern bool g_mouse_just_pressed[3];             // presses since the last frame start
extern bool g_key_just_pressed[512];             // key presses since the last frame start
extern bool g_key_release_pending[512];          // releases held back for one frame
extern GLFWcursor* g_mouse_cursors[ImGuiMouseCursor_COUNT];  // by UI cursor kind
extern unsigned int g_font_texture;              // GL texture of the font atlas; 0 when none

// Input and frame set-up.
bool ui_backend_init(GLFWwindow* window, bool install_callbacks);
void ui_backend_new_frame();
void ui_backend_shutdown();

// Windowing-library callbacks; they run inside event polling.
void ui_backend_mouse_button_callback(GLFWwindow* window, int button, int action, int mods);
void ui_backend_scroll_callback(GLFWwindow* window, double x_offset, double y_offset);
void ui_backend_key_callback(GLFWwindow* window, int key, int scancode, int action, int mods);
void ui_backend_char_callback(GLFWwindow* window, unsigned int codepoint);

// Clipboard hooks for the UI library; user_data is the window.
const char* ui_backend_get_clipboard_text(void* user_data);
void ui_backend_set_clipboard_text(void* user_data, const char* text);

// Drawing: the font texture and the draw-data renderer.
bool ui_backend_create_device_objects();
void ui_backend_invalidate_device_objects();
void ui_backend_render_draw_data(ImDrawData* draw_data);
