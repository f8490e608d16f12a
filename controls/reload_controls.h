// Everything that rebuilds the shader program, but the panel's button: the R key, a save of
// shader.fs under --watch, and the "shader_error" window that shows why a build failed
// when the workbench keeps the last program that built (--watch) instead of opening a box.
#pragma once

#include <string>

// The windowing library's code for the R key, as the UI library reports its state.
const int kReloadKey = 82;

// Rebuilds the shader program in every frame while the R key is held, whatever widget has
// the keyboard focus.
void check_reload_key();

// Rebuilds the shader program once when shader.fs has been saved since the last frame start
// (several saves make one rebuild), or has gone; nothing while the file is not being watched.
void check_shader_saved();

// While the last build failed (with the last good program kept), draws the "shader_error"
// window: each message with its source line and a caret under the column. It opens at the
// bottom of the image, scrolls, moves, resizes and collapses (its place kept in imgui.ini),
// takes no keyboard from the image, and Ctrl+C over it copies its text.
void draw_error_window();

// The error window's text, as Ctrl+C copies it.
std::string error_window_text();
