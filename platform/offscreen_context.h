// An OpenGL compatibility context without a window, for the headless modes (checking and
// rendering shaders). It has no default framebuffer to speak of: callers draw into a
// framebuffer object of their own.
#pragma once

// Makes a compatibility context current on this thread, with the GL entry points looked up
// through it. Returns false, with one line on stderr saying why, when none can be had.
bool offscreen_context_start();

// Releases the context.
void offscreen_context_stop();
