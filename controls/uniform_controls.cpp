// The own uniforms' window, immediate-mode like the panel: it edits the values the frame
// uploads and offers the presets; it holds only the preset chosen and the name being typed.
#include "controls/uniform_controls.h"

#include "controls/saved_values.h"
#include "render/own_uniforms.h"

#include <imgui.h>

#include <algorithm>
#include <string>

// All mutable state of this file: the preset last chosen or saved, and the name typed for
// saving one.
static std::string g_chosen_preset;
static char g_preset_name[64] = "";

// The presets: a choice that applies one, a name to save the values under, and the chosen
// saved preset's deletion.
static void draw_presets() {
    const std::vector<std::string> names = preset_names();
    if (!names.empty() && ImGui::BeginCombo("Preset", g_chosen_preset.c_str())) {
        for (const std::string& name : names)
            if (ImGui::Selectable(name.c_str(), name == g_chosen_preset) && apply_preset(name))
                g_chosen_preset = name;
        ImGui::EndCombo();
    }
    ImGui::InputText("##preset name", g_preset_name, sizeof g_preset_name);
    ImGui::SameLine();
    const std::string typed = g_preset_name;
    if (ImGui::Button("Save preset") && typed.find_first_not_of(" ") != std::string::npos &&
        typed.find_first_of("[]") == std::string::npos) {
        save_preset(typed);
        g_chosen_preset = typed;
    }
    if (!g_chosen_preset.empty()) {
        ImGui::SameLine();
        if (ImGui::Button("Delete preset") && delete_preset(g_chosen_preset)) g_chosen_preset.clear();
    }
}

// The control of one uniform.
static void draw_control(OwnUniform* uniform) {
    const UniformShape& shape = uniform->shape;
    float* value = uniform->value;
    // The label an annotation gives, with the name as the control's identity.
    const std::string shown = uniform->label.empty() ? uniform->name : uniform->label + "##" + uniform->name;
    const char* name = shown.c_str();
    if (uniform->event) {
        // A button: true for the one frame after the click.
        value[0] = ImGui::Button(name) ? 1.0f : 0.0f;
        return;
    }
    if (!uniform->choice_values.empty()) {
        const int current = static_cast<int>(value[0]);
        auto label_of = [uniform](size_t i) {
            return i < uniform->choice_labels.size() ? uniform->choice_labels[i]
                                                     : std::to_string(uniform->choice_values[i]);
        };
        std::string preview = std::to_string(current);
        for (size_t i = 0; i < uniform->choice_values.size(); ++i)
            if (uniform->choice_values[i] == current) preview = label_of(i);
        if (ImGui::BeginCombo(name, preview.c_str())) {
            for (size_t i = 0; i < uniform->choice_values.size(); ++i)
                if (ImGui::Selectable(label_of(i).c_str(), uniform->choice_values[i] == current))
                    value[0] = static_cast<float>(uniform->choice_values[i]);
            ImGui::EndCombo();
        }
        return;
    }
    if (shape.boolean) {
        for (int i = 0; i < shape.components; ++i) {
            bool on = value[i] != 0.0f;
            const std::string label = shape.components == 1 ? shown : shown + "." + "xyzw"[i];
            if (ImGui::Checkbox(label.c_str(), &on)) value[i] = on ? 1.0f : 0.0f;
        }
    } else if (uniform->strength) {
        // Fragmentarium's colour and strength: a swatch for the colour, a slider for w.
        // Together as wide as the other controls.
        const float gap = ImGui::GetStyle().ItemInnerSpacing.x;
        const float width = ImGui::CalcItemWidth() - ImGui::GetFrameHeight() - gap;
        ImGui::ColorEdit3("##colour", value, ImGuiColorEditFlags_NoInputs);
        ImGui::SameLine(0.0f, gap);
        ImGui::SetNextItemWidth(width);
        ImGui::SliderFloat(name, &value[3], uniform->low, uniform->high, "%.3f");
    } else if (uniform->colour) {
        if (shape.components == 3) ImGui::ColorEdit3(name, value);
        else ImGui::ColorEdit4(name, value);
    } else if (shape.matrix) {
        const int side = shape.components == 4 ? 2 : shape.components == 9 ? 3 : 4;
        ImGui::TextUnformatted(uniform->label.empty() ? name : uniform->label.c_str());
        for (int row = 0; row < side; ++row) {
            // Shown by rows; stored by columns, as GL takes them.
            float cells[4];
            for (int column = 0; column < side; ++column) cells[column] = value[column * side + row];
            const std::string label = "##" + uniform->name + std::to_string(row);
            if (ImGui::InputScalarN(label.c_str(), ImGuiDataType_Float, cells, side, nullptr,
                                    nullptr, "%.3f"))
                for (int column = 0; column < side; ++column) value[column * side + row] = cells[column];
        }
    } else if (shape.integer) {
        int numbers[4] = {0, 0, 0, 0};
        for (int i = 0; i < shape.components; ++i) numbers[i] = static_cast<int>(value[i]);
        const int low = static_cast<int>(uniform->low), high = static_cast<int>(uniform->high);
        if (ImGui::SliderScalarN(name, ImGuiDataType_S32, numbers, shape.components, &low, &high,
                                 "%d")) {
            for (int i = 0; i < shape.components; ++i) value[i] = static_cast<float>(numbers[i]);
        }
    } else {
        ImGui::SliderScalarN(name, ImGuiDataType_Float, value, shape.components, &uniform->low,
                             &uniform->high, "%.3f");
    }
    // A value typed past the range widens it.
    for (int i = uniform->strength ? 3 : 0; i < shape.components && !shape.matrix && !shape.boolean; ++i) {
        uniform->low = std::min(uniform->low, value[i]);
        uniform->high = std::max(uniform->high, value[i]);
    }
}

void draw_uniform_controls() {
    if (g_own_uniforms.empty()) return;
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - 20.0f, 20.0f), ImGuiCond_FirstUseEver,
                            ImVec2(1.0f, 0.0f));
    ImGui::Begin("2nd_Parameters", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    // A "#group" is one section, where it first appears, of every uniform declared under it
    // (Fragmentarium's groups are tabs: a group named again adds to its tab).
    const size_t count = g_own_uniforms.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string& group = g_own_uniforms[i].group;
        bool first = true;
        for (size_t j = 0; j < i && first; ++j) first = g_own_uniforms[j].group != group;
        if (!first) continue;
        if (i > 0 || !group.empty()) ImGui::Separator();
        if (!group.empty()) ImGui::TextUnformatted(group.c_str());
        for (size_t k = i; k < count; ++k) {
            if (g_own_uniforms[k].group != group) continue;
            ImGui::PushID(g_own_uniforms[k].name.c_str());
            draw_control(&g_own_uniforms[k]);
            ImGui::PopID();
        }
    }
    ImGui::Separator();
    if (ImGui::Button("Defaults"))
        for (OwnUniform& uniform : g_own_uniforms)
            std::copy(uniform.defaults, uniform.defaults + 16, uniform.value);
    draw_presets();
    ImGui::End();
}
