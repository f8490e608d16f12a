// The user's control surface: the R-key reload check and the "1st_Parameters" panel.
#pragma once

#include "workbench/shader_params.h"

// The windowing library's code for the R key, as the UI library reports its state.
const int kReloadKey = 82;

// Rebuilds the shader program in every frame while the R key is held, whatever widget has
// the keyboard focus.
void check_reload_key();

// Rebuilds the shader program once when shader.fs has been saved since the last frame start
// (several saves make one rebuild); nothing while the file is not being watched.
void check_shader_saved();

// Builds the panel: readouts, sliders writing into params, and the reload button, which
// rebuilds the program at once so the rest of the frame draws with the new one.
void draw_parameter_panel(ShaderParams& params);
