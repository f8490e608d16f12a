// The keyboard the shader reads: keys pressed over the image go to it as the browser's key
// codes. The panel and text fields keep theirs: a key reaches the shader only when no window
// of the UI has the keyboard (a click on the image takes it from them). While the shader reads
// the keyboard, the workbench's own keys (Space, the arrows, F12) step aside and answer with
// Ctrl held; R keeps its job.
#pragma once

// A key of the windowing library went down (action 1), repeated (2) or up (0).
void shader_keyboard_key(int key, int action, int mods);

// The window lost the keyboard: every key held is let go.
void shader_keyboard_lost();

// Once a frame, after the UI frame has begun: when the shader has just begun to read the
// keyboard, the UI's windows give the keyboard up, so keys go to the image from the start.
void check_shader_keyboard();

// True when the workbench's own key (a code of the windowing library) was pressed this frame:
// with Ctrl held while the shader reads the keyboard, else as the UI library says.
bool own_key_pressed(int key, bool repeat);
