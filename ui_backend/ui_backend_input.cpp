// UI backend, input half: sets the UI library up for the window, records input from the
// windowing library's callbacks, and fills the UI library's IO at every frame start.
#include "ui_backend/ui_backend.h"

#include "platform/native_window.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <vector>

// All mutable state of the input half (the font texture lives with the renderer).
GLFWwindow* g_window = nullptr;
double g_time = 0.0;
bool g_mouse_just_pressed[3] = {false, false, false};
bool g_key_just_pressed[512] = {};
bool g_key_release_pending[512] = {};
// The modifiers held when a key was pressed since the last frame start, so that frame sees
// them with the key even when they were let go first (Shift+Right tapped between two slow
// frames): Ctrl, Shift, Alt, Super.
static bool g_modifiers_at_press[4] = {false, false, false, false};
// Characters typed since the last frame start, in order. Those typed after a shortcut's
// Ctrl or Super was let go wait for the next frame: that frame sees the modifier held (as
// above), and the UI library takes no characters while it is, so "Ctrl+A, then 0.75" typed
// between two slow frames would lose the digits.
static std::vector<unsigned int> g_typed_characters;
static size_t g_characters_for_next_frame_from = SIZE_MAX;
GLFWcursor* g_mouse_cursors[ImGuiMouseCursor_COUNT] = {};

// The UI library's navigation and editing keys, as windowing-library key codes.
static const struct {
    ImGuiKey ui_key;
    int key_code;
} kKeyMap[] = {
    {ImGuiKey_Tab, GLFW_KEY_TAB},
    {ImGuiKey_LeftArrow, GLFW_KEY_LEFT},
    {ImGuiKey_RightArrow, GLFW_KEY_RIGHT},
    {ImGuiKey_UpArrow, GLFW_KEY_UP},
    {ImGuiKey_DownArrow, GLFW_KEY_DOWN},
    {ImGuiKey_PageUp, GLFW_KEY_PAGE_UP},
    {ImGuiKey_PageDown, GLFW_KEY_PAGE_DOWN},
    {ImGuiKey_Home, GLFW_KEY_HOME},
    {ImGuiKey_End, GLFW_KEY_END},
    {ImGuiKey_Insert, GLFW_KEY_INSERT},
    {ImGuiKey_Delete, GLFW_KEY_DELETE},
    {ImGuiKey_Backspace, GLFW_KEY_BACKSPACE},
    {ImGuiKey_Space, GLFW_KEY_SPACE},
    {ImGuiKey_Enter, GLFW_KEY_ENTER},
    {ImGuiKey_KeyPadEnter, GLFW_KEY_KP_ENTER},  // commits a typed value like Enter
    {ImGuiKey_Escape, GLFW_KEY_ESCAPE},
    {ImGuiKey_A, GLFW_KEY_A},
    {ImGuiKey_C, GLFW_KEY_C},
    {ImGuiKey_V, GLFW_KEY_V},
    {ImGuiKey_X, GLFW_KEY_X},
    {ImGuiKey_Y, GLFW_KEY_Y},
    {ImGuiKey_Z, GLFW_KEY_Z},
};

// The standard cursor for each UI cursor kind, created in this order. Kinds the table does
// not list (the hand and the not-allowed sign) stay empty and show the arrow.
static const struct {
    ImGuiMouseCursor kind;
    int shape;
} kCursorTable[] = {
    {ImGuiMouseCursor_Arrow, GLFW_ARROW_CURSOR},
    {ImGuiMouseCursor_TextInput, GLFW_IBEAM_CURSOR},
    {ImGuiMouseCursor_ResizeAll, GLFW_ARROW_CURSOR},
    {ImGuiMouseCursor_ResizeNS, GLFW_VRESIZE_CURSOR},
    {ImGuiMouseCursor_ResizeEW, GLFW_HRESIZE_CURSOR},
    {ImGuiMouseCursor_ResizeNESW, GLFW_ARROW_CURSOR},
    {ImGuiMouseCursor_ResizeNWSE, GLFW_ARROW_CURSOR},
};

const char* ui_backend_get_clipboard_text(void* user_data) {
    return glfwGetClipboardString(static_cast<GLFWwindow*>(user_data));
}

void ui_backend_set_clipboard_text(void* user_data, const char* text) {
    glfwSetClipboardString(static_cast<GLFWwindow*>(user_data), text);
}

void ui_backend_mouse_button_callback(GLFWwindow*, int button, int action, int) {
    // Only presses are latched; the held state is read at the frame start.
    if (action == GLFW_PRESS && button >= 0 && button < 3) g_mouse_just_pressed[button] = true;
}

void ui_backend_scroll_callback(GLFWwindow*, double x_offset, double y_offset) {
    ImGuiIO& io = ImGui::GetIO();
    io.MouseWheelH += static_cast<float>(x_offset);
    io.MouseWheel += static_cast<float>(y_offset);
}

// The modifiers follow the keys' own states, not the callback's modifier bits, which some
// systems report late or not at all.
static void update_modifiers(ImGuiIO& io) {
    io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
    io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
    io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
    io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
}

// Whether either of a modifier's two keys is held by the user at this moment (a key whose
// release waits for the next frame start is not).
static bool held_now(const ImGuiIO& io, int left, int right) {
    return (io.KeysDown[left] && !g_key_release_pending[left]) ||
           (io.KeysDown[right] && !g_key_release_pending[right]);
}

void ui_backend_key_callback(GLFWwindow*, int key, int, int action, int) {
    ImGuiIO& io = ImGui::GetIO();
    const int key_count = static_cast<int>(sizeof io.KeysDown / sizeof io.KeysDown[0]);
    if (key >= 0 && key < key_count) {
        if (action == GLFW_PRESS) {
            io.KeysDown[key] = true;
            g_key_just_pressed[key] = true;
            g_key_release_pending[key] = false;
            // Only modifiers the user still holds count: one let go but kept down for a
            // frame that has not started yet is no modifier of this key.
            g_modifiers_at_press[0] = g_modifiers_at_press[0] ||
                                      held_now(io, GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL);
            g_modifiers_at_press[1] = g_modifiers_at_press[1] ||
                                      held_now(io, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT);
            g_modifiers_at_press[2] = g_modifiers_at_press[2] ||
                                      held_now(io, GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT);
            g_modifiers_at_press[3] = g_modifiers_at_press[3] ||
                                      held_now(io, GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER);
        }
        if (action == GLFW_RELEASE) {
            // A key pressed since the last frame start stays down until the UI library has
            // seen it for one frame, as a short mouse click does: a quick tap is never lost.
            if (g_key_just_pressed[key]) {
                g_key_release_pending[key] = true;
                const bool shortcut_modifier =
                    key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL ||
                    key == GLFW_KEY_LEFT_SUPER || key == GLFW_KEY_RIGHT_SUPER;
                if (shortcut_modifier && g_characters_for_next_frame_from == SIZE_MAX)
                    g_characters_for_next_frame_from = g_typed_characters.size();
            } else {
                io.KeysDown[key] = false;
            }
        }
    }
    update_modifiers(io);
}

void ui_backend_char_callback(GLFWwindow*, unsigned int codepoint) {
    // The UI library takes 16-bit characters; others are dropped.
    if (codepoint > 0 && codepoint < 0x10000) g_typed_characters.push_back(codepoint);
}

// Hands the UI library the characters this frame takes; those typed after a tapped shortcut
// modifier stay for the next frame.
static void hand_over_characters(ImGuiIO& io) {
    const size_t count = std::min(g_characters_for_next_frame_from, g_typed_characters.size());
    for (size_t i = 0; i < count; ++i) io.AddInputCharacter(g_typed_characters[i]);
    g_typed_characters.erase(g_typed_characters.begin(),
                             g_typed_characters.begin() + static_cast<std::ptrdiff_t>(count));
    g_characters_for_next_frame_from = SIZE_MAX;
}

bool ui_backend_init(GLFWwindow* window, bool install_callbacks) {
    g_window = window;

    ImGuiIO& io = ImGui::GetIO();
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    io.BackendFlags |= ImGuiBackendFlags_HasSetMousePos;
    for (const auto& entry : kKeyMap) io.KeyMap[entry.ui_key] = entry.key_code;
    io.GetClipboardTextFn = ui_backend_get_clipboard_text;
    io.SetClipboardTextFn = ui_backend_set_clipboard_text;
    io.ClipboardUserData = window;
    io.ImeWindowHandle = native_window_handle(window);

    for (const auto& entry : kCursorTable)
        g_mouse_cursors[entry.kind] = glfwCreateStandardCursor(entry.shape);

    if (install_callbacks) {
        glfwSetMouseButtonCallback(window, ui_backend_mouse_button_callback);
        glfwSetScrollCallback(window, ui_backend_scroll_callback);
        glfwSetKeyCallback(window, ui_backend_key_callback);
        glfwSetCharCallback(window, ui_backend_char_callback);
    }
    return true;
}

void ui_backend_shutdown() {
    for (GLFWcursor*& cursor : g_mouse_cursors) {
        if (cursor) glfwDestroyCursor(cursor);
        cursor = nullptr;
    }
    g_typed_characters.clear();
    g_characters_for_next_frame_from = SIZE_MAX;
    ui_backend_invalidate_device_objects();
}

// Hands the UI library the mouse position, or its absence while the window has no focus;
// when the library moves the mouse itself (keyboard navigation), moves the system cursor.
static void update_mouse_position(ImGuiIO& io) {
    if (!glfwGetWindowAttrib(g_window, GLFW_FOCUSED)) {
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        return;
    }
    if (io.WantSetMousePos) {
        glfwSetCursorPos(g_window, static_cast<double>(io.MousePos.x),
                         static_cast<double>(io.MousePos.y));
        return;
    }
    double x = 0.0;
    double y = 0.0;
    glfwGetCursorPos(g_window, &x, &y);
    io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
}

// Shows the cursor shape the UI library asks for, or hides the system cursor when the
// library draws its own or wants none.
static void update_mouse_cursor(ImGuiIO& io) {
    if ((io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) ||
        glfwGetInputMode(g_window, GLFW_CURSOR) == GLFW_CURSOR_DISABLED)
        return;
    const ImGuiMouseCursor kind = ImGui::GetMouseCursor();
    if (io.MouseDrawCursor || kind == ImGuiMouseCursor_None) {
        glfwSetInputMode(g_window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
        return;
    }
    GLFWcursor* cursor = kind >= 0 && kind < ImGuiMouseCursor_COUNT ? g_mouse_cursors[kind] : nullptr;
    glfwSetCursor(g_window, cursor ? cursor : g_mouse_cursors[ImGuiMouseCursor_Arrow]);
    glfwSetInputMode(g_window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}

// Keys released after a press that the UI library has now seen for a frame go up; keys
// pressed since the last frame start are seen down in this one, whatever happened since.
static void apply_key_latch(ImGuiIO& io) {
    for (int key = 0; key < 512; ++key) {
        if (g_key_release_pending[key] && !g_key_just_pressed[key]) {
            io.KeysDown[key] = false;
            g_key_release_pending[key] = false;
        }
        g_key_just_pressed[key] = false;
    }
    update_modifiers(io);
    // The modifiers of the keys pressed since the last frame start hold for this frame.
    io.KeyCtrl = io.KeyCtrl || g_modifiers_at_press[0];
    io.KeyShift = io.KeyShift || g_modifiers_at_press[1];
    io.KeyAlt = io.KeyAlt || g_modifiers_at_press[2];
    io.KeySuper = io.KeySuper || g_modifiers_at_press[3];
    for (bool& held : g_modifiers_at_press) held = false;
    hand_over_characters(io);
}

void ui_backend_new_frame() {
    if (!g_font_texture) ui_backend_create_device_objects();

    ImGuiIO& io = ImGui::GetIO();
    int width = 0, height = 0, fb_width = 0, fb_height = 0;
    glfwGetWindowSize(g_window, &width, &height);
    glfwGetFramebufferSize(g_window, &fb_width, &fb_height);
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale =
        ImVec2(width > 0 ? static_cast<float>(fb_width) / static_cast<float>(width) : 0.0f,
               height > 0 ? static_cast<float>(fb_height) / static_cast<float>(height) : 0.0f);

    const double now = glfwGetTime();
    io.DeltaTime = g_time > 0.0 ? static_cast<float>(now - g_time) : 1.0f / 60.0f;
    g_time = now;

    update_mouse_position(io);
    // A press and release between two frame starts still shows as held for one frame.
    for (int i = 0; i < 3; ++i) {
        io.MouseDown[i] = g_mouse_just_pressed[i] || glfwGetMouseButton(g_window, i) != 0;
        g_mouse_just_pressed[i] = false;
    }
    update_mouse_cursor(io);
    apply_key_latch(io);

    ImGui::NewFrame();
}
