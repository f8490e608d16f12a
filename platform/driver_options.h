// Options asked of the OpenGL driver before any context is made.
#pragma once

// Asks the driver to give locals that are read before they are written the value zero, as
// WebGL does (shaders from the web rely on it; desktop drivers leave such values undefined).
// Mesa takes it from its glsl_zero_init option, which the environment can set; a user's own
// setting of it is left alone. Other drivers do not know the option and ignore it.
void ask_driver_for_zeroed_locals();
