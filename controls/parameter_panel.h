// The user's control surface: the "1st_Parameters" panel. (The reload triggers and the
// error window live in reload_controls.h.)
#pragma once

#include "controls/reload_controls.h"
#include "source/shader_params.h"

// Builds the panel: readouts, sliders writing into params, and the reload button, which
// rebuilds the program at once so the rest of the frame draws with the new one.
void draw_parameter_panel(ShaderParams& params);
