// The window's image, kept to be shown again instead of drawn. A single-pass shader whose
// textures are still pictures depends only on its uniforms and the size it is drawn at: once
// a frame finds every uniform it has active at the value it had the frame before (a sampler
// on a still picture, a volume or a cube map reads the same; one on the keyboard, a video or
// a sound never does), the viewport the same and no program linked since, its image, drawn
// to the window, is copied into a texture of its own and, while that stays so, every frame
// copies it to the window instead of running the shader again. So a shader that reads no
// time, with the mouse still and no control moved, costs the window a copy a frame, however
// heavy it is to draw; one whose inputs change every frame is drawn straight to the window as
// ever. Several passes are drawn every frame as before.
#pragma once

// True when the program in use may have its image kept: a single pass with no
// double-precision uniform.
bool image_may_be_kept();

// With the program's inputs uploaded: true when they are those of the last call, with the
// same program, link and viewport. (The window's images drawn apart ask it too.)
bool inputs_as_last_time();

// With the program's inputs uploaded: draws its rectangle into the window (and keeps a copy
// when the inputs are the last frame's) or, when the kept image is of these inputs, copies it
// into the viewport of the window's framebuffer.
void draw_keeping_image();

// Forgets the kept image without deleting it: a new context begins, and the one it lived in
// is gone with it. The next frame draws afresh.
void forget_kept_image();

// The window's draws of its shader: the frames whose image was drawn, not shown again.
extern long long g_image_draws;
