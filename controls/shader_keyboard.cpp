// The window's keys as the browser's key codes, for the shader's keyboard texture.
#include "controls/shader_keyboard.h"

#include "render/keyboard_texture.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

// All mutable state of this file: whether the shader read the keyboard at the last check.
static bool g_was_reading = false;

// The browser's code of a key of the windowing library; 0 for one it has none for.
static int browser_code(int key) {
    if ((key >= GLFW_KEY_0 && key <= GLFW_KEY_9) || (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) ||
        key == GLFW_KEY_SPACE)
        return key;  // the same codes
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12) return 112 + (key - GLFW_KEY_F1);
    if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) return 96 + (key - GLFW_KEY_KP_0);
    static const int kCodes[][2] = {
        {GLFW_KEY_APOSTROPHE, 222}, {GLFW_KEY_COMMA, 188}, {GLFW_KEY_MINUS, 189},
        {GLFW_KEY_PERIOD, 190}, {GLFW_KEY_SLASH, 191}, {GLFW_KEY_SEMICOLON, 186},
        {GLFW_KEY_EQUAL, 187}, {GLFW_KEY_LEFT_BRACKET, 219}, {GLFW_KEY_BACKSLASH, 220},
        {GLFW_KEY_RIGHT_BRACKET, 221}, {GLFW_KEY_GRAVE_ACCENT, 192}, {GLFW_KEY_ESCAPE, 27},
        {GLFW_KEY_ENTER, 13}, {GLFW_KEY_TAB, 9}, {GLFW_KEY_BACKSPACE, 8}, {GLFW_KEY_INSERT, 45},
        {GLFW_KEY_DELETE, 46}, {GLFW_KEY_RIGHT, 39}, {GLFW_KEY_LEFT, 37}, {GLFW_KEY_DOWN, 40},
        {GLFW_KEY_UP, 38}, {GLFW_KEY_PAGE_UP, 33}, {GLFW_KEY_PAGE_DOWN, 34}, {GLFW_KEY_HOME, 36},
        {GLFW_KEY_END, 35}, {GLFW_KEY_CAPS_LOCK, 20}, {GLFW_KEY_SCROLL_LOCK, 145},
        {GLFW_KEY_NUM_LOCK, 144}, {GLFW_KEY_PRINT_SCREEN, 44}, {GLFW_KEY_PAUSE, 19},
        {GLFW_KEY_KP_DECIMAL, 110}, {GLFW_KEY_KP_DIVIDE, 111}, {GLFW_KEY_KP_MULTIPLY, 106},
        {GLFW_KEY_KP_SUBTRACT, 109}, {GLFW_KEY_KP_ADD, 107}, {GLFW_KEY_KP_ENTER, 13},
        {GLFW_KEY_KP_EQUAL, 187}, {GLFW_KEY_LEFT_SHIFT, 16}, {GLFW_KEY_RIGHT_SHIFT, 16},
        {GLFW_KEY_LEFT_CONTROL, 17}, {GLFW_KEY_RIGHT_CONTROL, 17}, {GLFW_KEY_LEFT_ALT, 18},
        {GLFW_KEY_RIGHT_ALT, 18}, {GLFW_KEY_LEFT_SUPER, 91}, {GLFW_KEY_RIGHT_SUPER, 92},
        {GLFW_KEY_MENU, 93},
    };
    for (const auto& pair : kCodes)
        if (pair[0] == key) return pair[1];
    return 0;
}

// The other key of a pair that shares a code (left and right Shift, Ctrl, Alt; both Enters).
static int twin_of(int key) {
    switch (key) {
        case GLFW_KEY_LEFT_SHIFT: return GLFW_KEY_RIGHT_SHIFT;
        case GLFW_KEY_RIGHT_SHIFT: return GLFW_KEY_LEFT_SHIFT;
        case GLFW_KEY_LEFT_CONTROL: return GLFW_KEY_RIGHT_CONTROL;
        case GLFW_KEY_RIGHT_CONTROL: return GLFW_KEY_LEFT_CONTROL;
        case GLFW_KEY_LEFT_ALT: return GLFW_KEY_RIGHT_ALT;
        case GLFW_KEY_RIGHT_ALT: return GLFW_KEY_LEFT_ALT;
        case GLFW_KEY_ENTER: return GLFW_KEY_KP_ENTER;
        case GLFW_KEY_KP_ENTER: return GLFW_KEY_ENTER;
        default: return -1;
    }
}

// True for the workbench's own keys, which a press with Ctrl gives to the workbench alone.
static bool is_own_key(int key) {
    return key == GLFW_KEY_SPACE || key == GLFW_KEY_LEFT || key == GLFW_KEY_RIGHT ||
           key == GLFW_KEY_F12;
}

// True when a key pressed now goes to the image: no UI window has the keyboard.
static bool image_has_keyboard() {
    if (!ImGui::GetCurrentContext()) return true;
    return !ImGui::GetIO().WantTextInput && !ImGui::IsWindowFocused(ImGuiFocusedFlags_AnyWindow);
}

void shader_keyboard_key(int key, int action, int mods) {
    const int code = browser_code(key);
    if (code == 0) return;
    if (action == GLFW_RELEASE) {
        // A key goes up wherever the keyboard is, unless its twin still holds the code. The
        // UI backend, called after this, still has the twin's state of before this event.
        const int twin = twin_of(key);
        const bool twin_held = twin >= 0 && ImGui::GetCurrentContext() && twin < 512 &&
                               ImGui::GetIO().KeysDown[twin];
        if (!twin_held) release_shader_key(code);
        return;
    }
    if (action != GLFW_PRESS || !image_has_keyboard()) return;
    if (is_own_key(key) && (mods & GLFW_MOD_CONTROL) && shader_reads_keyboard()) return;
    press_shader_key(code);
}

void shader_keyboard_lost() { release_all_shader_keys(); }

void check_shader_keyboard() {
    const bool reading = shader_reads_keyboard();
    if (reading && !g_was_reading) ImGui::SetWindowFocus(nullptr);
    g_was_reading = reading;
}

bool own_key_pressed(int key, bool repeat) {
    if (shader_reads_keyboard() && !ImGui::GetIO().KeyCtrl) return false;
    return ImGui::IsKeyPressed(key, repeat);
}
