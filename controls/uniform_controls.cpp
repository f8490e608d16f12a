// The own uniforms' window, immediate-mode like the panel: it edits the values the frame
// uploads and offers the presets; it holds only the preset chosen and the name being typed.
#include "controls/uniform_controls.h"

#include "controls/camera.h"
#include "controls/saved_values.h"
#include "render/own_uniforms.h"

#include <imgui.h>

#include <algorithm>
#include <string>

// All mutable state of this file: the preset last chosen or saved, and the name typed for
// saving one (of any length).
static std::string g_chosen_preset;
static std::string g_preset_name;

// The window's first place: this far in from the top right corner of the display.
static const float kWindowMargin = 20.0f;

// Lets the text field grow the string it edits as the text grows.
static int grow_text(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        std::string* text = static_cast<std::string*>(data->UserData);
        text->resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = &(*text)[0];
    }
    return 0;
}

// A text field editing text, however long.
static void input_text(const char* label, std::string* text) {
    // Room for the terminating zero, which the field writes.
    text->reserve(text->size() + 1);
    ImGui::InputText(label, &(*text)[0], text->capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                     grow_text, text);
}

// The presets: a choice that applies one, a name to save the values under, and the chosen
// saved preset's deletion.
static void draw_presets() {
    const std::vector<std::string>& names = preset_names();
    if (!names.empty() && ImGui::BeginCombo("Preset", g_chosen_preset.c_str())) {
        for (const std::string& name : names)
            if (ImGui::Selectable(name.c_str(), name == g_chosen_preset) && apply_preset(name))
                g_chosen_preset = name;
        ImGui::EndCombo();
    }
    input_text("##preset name", &g_preset_name);
    ImGui::SameLine();
    const std::string typed = g_preset_name;
    if (ImGui::Button("Save preset") && typed.find_first_not_of(" ") != std::string::npos &&
        typed.find_first_of("[]") == std::string::npos) {
        save_preset(typed);
        g_chosen_preset = typed;
    }
    // Always there on a row of its own, greyed while no preset is chosen: a button that
    // appeared beside Save would widen the window and move it in from the display's edge,
    // putting Delete where Save had just been clicked.
    ImGui::BeginDisabled(g_chosen_preset.empty());
    if (ImGui::Button("Delete preset") && delete_preset(g_chosen_preset)) g_chosen_preset.clear();
    ImGui::EndDisabled();
}

// The limits a slider of each data type takes (Dear ImGui's slider works within half of its
// type's range); a range past them is cut to them, and a value past them is edited as a drag.
static const double kSliderIntLimit = 1073741823.0;   // half of INT32_MAX
static const double kSliderUintLimit = 2147483647.0;  // half of UINT32_MAX
static const double kSliderFloatLimit = 1.7e38;       // about half of FLT_MAX

// Edits the components of value in a temporary of type T (kind, to the UI library), so that
// a value the control does not change stays exactly what it was: a slider from low to high,
// or a drag, unclamped, for a value past the slider's limits. True when changed.
template <typename T>
static bool edit_as(const char* name, ImGuiDataType kind, OwnUniform* uniform, double low,
                    double high, bool beyond, float drag_speed, const char* format) {
    const int count = uniform->shape.components;
    T numbers[4] = {};
    for (int i = 0; i < count; ++i) numbers[i] = static_cast<T>(uniform->value[i]);
    const T min = static_cast<T>(low), max = static_cast<T>(high);
    const bool changed = beyond ? ImGui::DragScalarN(name, kind, numbers, count, drag_speed)
                                : ImGui::SliderScalarN(name, kind, numbers, count, &min, &max, format);
    if (changed) std::copy(numbers, numbers + count, uniform->value);
    return changed;
}

// Edits a number uniform (int, uint or float) in a temporary of its own type. True when
// changed.
static bool edit_numbers(const char* name, OwnUniform* uniform) {
    const UniformShape& shape = uniform->shape;
    double* value = uniform->value;
    const double limit = shape.unsigned_integer ? kSliderUintLimit
                         : shape.integer        ? kSliderIntLimit
                                                : kSliderFloatLimit;
    const double lowest = shape.unsigned_integer ? 0.0 : -limit;
    const double low = std::max(uniform->low, lowest), high = std::min(uniform->high, limit);
    bool beyond = false;  // a value past the slider's limits: a drag edits it, unclamped
    for (int i = 0; i < shape.components; ++i) beyond = beyond || value[i] < lowest || value[i] > limit;
    if (shape.unsigned_integer)
        return edit_as<ImU32>(name, ImGuiDataType_U32, uniform, low, high, beyond, 1.0f, "%u");
    if (shape.integer)
        return edit_as<ImS32>(name, ImGuiDataType_S32, uniform, low, high, beyond, 1.0f, "%d");
    return edit_as<float>(name, ImGuiDataType_Float, uniform, low, high, beyond, 0.01f, "%.3f");
}

// The control of one uniform.
static void draw_control(OwnUniform* uniform) {
    const UniformShape& shape = uniform->shape;
    double* value = uniform->value;
    // The label an annotation gives, with the name as the control's identity.
    const std::string shown = uniform->label.empty() ? uniform->name : uniform->label + "##" + uniform->name;
    const char* name = shown.c_str();
    if (uniform->event) {
        // A button: true for the one frame after the click.
        value[0] = ImGui::Button(name) ? 1.0 : 0.0;
        return;
    }
    if (!uniform->choice_values.empty()) {
        const double current = value[0];
        auto label_of = [uniform](size_t i) {
            return i < uniform->choice_labels.size() ? uniform->choice_labels[i]
                                                     : std::to_string(uniform->choice_values[i]);
        };
        std::string preview = std::to_string(static_cast<long long>(current));
        for (size_t i = 0; i < uniform->choice_values.size(); ++i)
            if (uniform->choice_values[i] == current) preview = label_of(i);
        if (ImGui::BeginCombo(name, preview.c_str())) {
            for (size_t i = 0; i < uniform->choice_values.size(); ++i)
                if (ImGui::Selectable(label_of(i).c_str(), uniform->choice_values[i] == current))
                    value[0] = uniform->choice_values[i];
            ImGui::EndCombo();
        }
        return;
    }
    if (shape.boolean) {
        for (int i = 0; i < shape.components; ++i) {
            bool on = value[i] != 0.0;
            const std::string label = shape.components == 1 ? shown : shown + "." + "xyzw"[i];
            if (ImGui::Checkbox(label.c_str(), &on)) value[i] = on ? 1.0 : 0.0;
        }
        return;
    }
    if (uniform->strength) {
        // Fragmentarium's colour and strength: a swatch for the colour, a slider for w.
        // Together as wide as the other controls.
        const float gap = ImGui::GetStyle().ItemInnerSpacing.x;
        const float width = ImGui::CalcItemWidth() - ImGui::GetFrameHeight() - gap;
        float colour[3] = {static_cast<float>(value[0]), static_cast<float>(value[1]),
                           static_cast<float>(value[2])};
        if (ImGui::ColorEdit3("##colour", colour, ImGuiColorEditFlags_NoInputs))
            std::copy(colour, colour + 3, value);
        ImGui::SameLine(0.0f, gap);
        ImGui::SetNextItemWidth(width);
        float strength = static_cast<float>(value[3]);
        const float low = static_cast<float>(uniform->low), high = static_cast<float>(uniform->high);
        if (ImGui::SliderFloat(name, &strength, low, high, "%.3f")) value[3] = strength;
    } else if (uniform->colour) {
        float colour[4] = {0, 0, 0, 0};
        for (int i = 0; i < shape.components; ++i) colour[i] = static_cast<float>(value[i]);
        const bool changed = shape.components == 3 ? ImGui::ColorEdit3(name, colour) : ImGui::ColorEdit4(name, colour);
        if (changed) std::copy(colour, colour + shape.components, value);
    } else if (shape.matrix) {
        const int side = shape.components == 4 ? 2 : shape.components == 9 ? 3 : 4;
        ImGui::TextUnformatted(uniform->label.empty() ? name : uniform->label.c_str());
        for (int row = 0; row < side; ++row) {
            // Shown by rows; stored by columns, as GL takes them.
            float cells[4];
            for (int column = 0; column < side; ++column)
                cells[column] = static_cast<float>(value[column * side + row]);
            const std::string label = "##" + uniform->name + std::to_string(row);
            if (ImGui::InputScalarN(label.c_str(), ImGuiDataType_Float, cells, side, nullptr,
                                    nullptr, "%.3f"))
                for (int column = 0; column < side; ++column) value[column * side + row] = cells[column];
        }
        return;
    } else {
        edit_numbers(name, uniform);
    }
    // A value typed past the range widens it (for a colour and strength, the strength's).
    for (int i = uniform->strength ? 3 : 0; i < shape.components; ++i) {
        uniform->low = std::min(uniform->low, value[i]);
        uniform->high = std::max(uniform->high, value[i]);
    }
}

void draw_uniform_controls() {
    // A camera's moves change the values before their controls show them.
    move_camera();
    if (g_own_uniforms.empty() && g_source_info.empty()) return;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x - kWindowMargin, kWindowMargin), ImGuiCond_FirstUseEver,
                            ImVec2(1.0f, 0.0f));
    // It fits its controls, but never past the display: more than the display holds scroll.
    if (display.x > 2 * kWindowMargin && display.y > 2 * kWindowMargin)
        ImGui::SetNextWindowSizeConstraints(
            ImVec2(0.0f, 0.0f), ImVec2(display.x - 2 * kWindowMargin, display.y - 2 * kWindowMargin));
    ImGui::Begin("2nd_Parameters", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    // imgui.ini keeps its place from the set of controls it showed last: a wider or taller
    // set moves it in as far as it needs to be whole on the display.
    const ImVec2 place = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    const ImVec2 inside(std::max(0.0f, std::min(place.x, display.x - size.x)),
                        std::max(0.0f, std::min(place.y, display.y - size.y)));
    if (display.x > 0 && display.y > 0 && (inside.x != place.x || inside.y != place.y))
        ImGui::SetWindowPos(inside);
    // Fragmentarium's "#info" lines: what the shader is, above its controls.
    if (!g_source_info.empty()) {
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
        ImGui::TextUnformatted(g_source_info.c_str());
        ImGui::PopTextWrapPos();
        ImGui::Separator();
    }
    // A "#group" is one section, where it first appears, of every uniform declared under it
    // (Fragmentarium's groups are tabs: a group named again adds to its tab).
    const size_t count = g_own_uniforms.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string& group = g_own_uniforms[i].group;
        bool first = true;
        for (size_t j = 0; j < i && first; ++j) first = g_own_uniforms[j].group != group;
        if (!first) continue;
        if (i > 0 || (!group.empty() && g_source_info.empty())) ImGui::Separator();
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
