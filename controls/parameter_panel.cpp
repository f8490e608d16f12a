// Parameter panel and reload controls. The UI library is immediate-mode: the panel holds no
// state and is rebuilt from the parameter block in every frame.
#include "controls/parameter_panel.h"

#include "platform/tick_counter.h"
#include "render/shader_program.h"
#include "controls/time_keys.h"
#include "render/keyboard_texture.h"
#include "render/passes.h"
#include "render/shader_inputs.h"
#include "render/window_image.h"

#include <imgui.h>

// A linear slider over min..max showing three decimals.
static void float_slider(const char* label, float* value, float min, float max) {
    ImGui::SliderFloat(label, value, min, max, "%.3f");
}

// The rows of the window's image drawn apart, each only while it applies: the shader's own
// rate while it is drawn in tiles, the samples of a held image, and the scale for a shader
// that reads its size.
static void draw_window_image_rows() {
    if (window_in_bands()) {
        const double rate = window_shader_rate();
        ImGui::Text("Shader average %.3f ms/image (%.1f FPS)", rate > 0 ? 1000.0 / rate : 0.0, rate);
        ImGui::Text("drawn in %d tiles", window_bands_per_image());
    }
    if (window_refining()) {
        ImGui::Text("Held image: %d of %d samples", window_samples(), g_held_samples);
        ImGui::SliderInt("samples", &g_held_samples, 2, 4096, "%d", ImGuiSliderFlags_AlwaysClamp);
    }
    if (g_program == 0 || !window_scale_applies()) return;
    static const char* const kScaleNames[kWindowScaleCount] = {"1/4", "1/2", "1", "2"};
    int chosen = 2;
    for (int i = 0; i < kWindowScaleCount; ++i)
        if (kWindowScales[i] == g_window_scale) chosen = i;
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 4.0f);
    if (ImGui::Combo("scale", &chosen, kScaleNames, kWindowScaleCount))
        g_window_scale = kWindowScales[chosen];
}

void draw_parameter_panel(ShaderParams& params) {
    // Widgets are submitted also while the panel is collapsed; the library skips them then.
    ImGui::Begin("1st_Parameters");
    ImGui::Text("Orvalis");
    ImGui::Text("                              by Tovrin");
    ImGui::Text("program_start time= %d", start_tick);
    ImGui::SliderInt("t", &params.t_offset, 0, 100000, "%.0f");
    // The time the shader gets: running, or held by the time keys.
    const uint32_t fixed_time = static_cast<uint32_t>(static_cast<int64_t>(shader_time_ms(params)));
    ImGui::Text("fixed time = %d", static_cast<int32_t>(fixed_time));
    const float framerate = ImGui::GetIO().Framerate;
    ImGui::Text("Application average %.3f ms/frame (%.1f FPS)",
                static_cast<double>(1000.0f / framerate), static_cast<double>(framerate));
    draw_window_image_rows();
    if (shader_reads_keyboard()) {
        // The shader has the keys: the workbench's own answer with Ctrl.
        ImGui::Text("Keys go to the shader. With Ctrl:");
        ImGui::Text("Space holds, Left/Right step, F12 shot");
    }

    ImGui::Separator();
    ImGui::Text("camera_pos");
    float_slider("camera_pos.x", &params.camera_pos[0], -1.0f, 1.0f);
    float_slider("camera_pos.y", &params.camera_pos[1], -1.0f, 1.0f);
    float_slider("camera_pos.z", &params.camera_pos[2], -1.0f, 1.0f);

    ImGui::Separator();
    ImGui::Text("light");
    float_slider("light.x", &params.light[0], -1.0f, 1.0f);
    float_slider("light.y", &params.light[1], -1.0f, 1.0f);
    float_slider("light.z", &params.light[2], -1.0f, 1.0f);

    ImGui::Separator();
    ImGui::Text("etc.");
    float_slider("r", &params.r, 0.0f, 0.01f);
    float_slider("ganma", &params.ganma, 0.0f, 1.0f);
    float_slider("_far", &params.far_, 0.0f, 3.0f);
    ImGui::SliderInt("beat", &params.beat, 1, 8, "%.0f");
    float_slider("step", &params.step, 0.0f, 1.0f);

    ImGui::Separator();
    if (ImGui::Button("Fragment_shader Reload button")) reload_shader_program();
    ImGui::End();
}
