// The time keys: Space holds and resumes time; while it is held, Left and Right step it.
#include "controls/time_keys.h"

#include "controls/shader_keyboard.h"
#include "render/frame_time.h"

#include <imgui.h>

void check_time_keys() {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.WantTextInput) return;  // typing a value into a slider
    if (own_key_pressed(kPauseKey, false)) hold_time(!g_time_held);
    if (!g_time_held) return;
    const double step = io.KeyShift ? 1000.0 : 1000.0 / 60.0;
    if (own_key_pressed(kStepBackKey, true)) step_held_time(-step);
    if (own_key_pressed(kStepOnKey, true)) step_held_time(step);
}
