// The reload triggers and the error window. The window is the UI library's own: it is drawn
// in the frame like the panel, so the image, time and the panel go on behind it.
#include "controls/reload_controls.h"

#include "platform/file_watch.h"
#include "platform/other_files_watch.h"
#include "render/shader_program.h"

#include <imgui.h>

#include <string>

// The windowing library's code for the C key, for Ctrl+C.
static const int kCopyKey = 67;

void check_reload_key() {
    // Held, not just pressed: a held key rebuilds in every frame.
    if (ImGui::IsKeyDown(kReloadKey)) reload_shader_program();
}

void check_shader_saved() {
    // The same rebuild as the button's, so the box or window, stderr and the image behave
    // alike. Both watches are asked, so that a save of each is taken in this frame.
    const bool saved = file_watch_saved();
    if (other_files_changed() || saved) reload_shader_program();
}

// The source line as shown (tabs as single spaces, so the caret's column is the byte's).
static std::string shown_line(const std::string& line) {
    std::string shown = line;
    for (char& c : shown)
        if (c == '\t' || c == '\r') c = ' ';
    return shown;
}

std::string error_window_text() {
    std::string text;
    for (const BuildMessage& message : g_build_errors) {
        text += message.text + "\n";
        if (message.source_line.empty()) continue;
        text += "  " + shown_line(message.source_line) + "\n";
        if (message.column > 0) text += "  " + std::string(static_cast<size_t>(message.column - 1), ' ') + "^\n";
    }
    return text;
}

void draw_error_window() {
    if (g_build_errors.empty()) return;
    const ImGuiIO& io = ImGui::GetIO();
    // At the bottom of the image, so the picture stays in view; where the user left it later.
    ImGui::SetNextWindowPos(ImVec2(10.0f, io.DisplaySize.y - 10.0f), ImGuiCond_FirstUseEver,
                            ImVec2(0.0f, 1.0f));
    ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x * 0.6f, 160.0f), ImGuiCond_FirstUseEver);
    // It never takes the focus by appearing, so R, Space and the arrows still reach the image.
    ImGui::Begin("shader_error", nullptr,
                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_HorizontalScrollbar);
    const ImVec4 error_colour(1.0f, 0.45f, 0.4f, 1.0f);
    for (const BuildMessage& message : g_build_errors) {
        ImGui::PushStyleColor(ImGuiCol_Text, error_colour);
        ImGui::TextUnformatted(message.text.c_str());
        ImGui::PopStyleColor();
        if (message.source_line.empty()) continue;
        ImGui::TextUnformatted(("  " + shown_line(message.source_line)).c_str());
        if (message.column > 0)
            ImGui::TextUnformatted(("  " + std::string(static_cast<size_t>(message.column - 1), ' ') + "^").c_str());
    }
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && io.KeyCtrl &&
        ImGui::IsKeyPressed(kCopyKey, false))
        ImGui::SetClipboardText(error_window_text().c_str());
    ImGui::End();
}
