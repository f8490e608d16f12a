// The keyboard as a shader reads it: Shadertoy's 256 x 3 one-channel texture (row 0: the key
// is down; row 1: it went down since the last frame drawn; row 2: flips at each press), and
// the VS Code extension's iKeyboard, the same with a row 3: it went up since the last frame.
// Columns are the browser's key codes. Nothing is pressed unless the window gives keys, so a
// render reads all zero.
#pragma once

#include <GL/gl.h>

// What a channel given the keyboard is named on the command line ("--channel 0=keyboard").
extern const char* const kKeyboardChannel;

// Key codes a texture has columns for.
const int kKeyCodes = 256;

// A key went down or up (a browser key code; others are ignored).
void press_shader_key(int code);
void release_shader_key(int code);

// Lets go of every key held (the window lost the keyboard): rows 0 and 3 as if each went up.
void release_all_shader_keys();

// The textures, made at first use and brought up to date with the keys pressed since the
// last frame; binding one notes that the shader drawn reads the keyboard.
GLuint keyboard_texture();          // 256 x 3, Shadertoy's
GLuint keyboard_texture_released(); // 256 x 4, the VS Code extension's

// Ends a frame: the keys that went down or up are news no more. Returns whether the frame
// drawn read the keyboard.
bool end_keyboard_frame();

// True when the last frame drawn read the keyboard.
bool shader_reads_keyboard();

// Forgets the textures without deleting them: a new context begins, and the one they lived
// in is gone with them. The next use makes them anew.
void forget_keyboard_textures();
