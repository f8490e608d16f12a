// The parameter panel and the reload controls, driven through the whole frame loop with
// input fed through the backend's own callbacks (and, for drags, real X pointer input).
#include "app/app.h"
#include "platform/gl_entry_points.h"
#include "platform/tick_counter.h"
#include "tests/test_support.h"
#include "ui_backend/ui_backend.h"
#include "controls/parameter_panel.h"
#include "render/frame_time.h"
#include "render/raymarch_pass.h"
#include "render/shader_program.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <map>
#include <cstdio>

namespace {

const char kRed[] = "uniform float t;void main(){gl_FragColor=vec4(1.0,0.0,fract(t)*0.001,1.0);}";
const char kGreen[] = "uniform float t;void main(){gl_FragColor=vec4(0.0,1.0,fract(t)*0.001,1.0);}";

class Panel : public testing::Test {
protected:
    void SetUp() override {
        enter_temp_dir();
        record_message_boxes();
        write_file("shader.fs", kRed);
        window_ = start_workbench(params_);
        ASSERT_NE(window_, nullptr);
        glfwFocusWindow(window_);
        for (int i = 0; i < 50 && !glfwGetWindowAttrib(window_, GLFW_FOCUSED); ++i)
            glfwWaitEventsTimeout(0.02);
        ASSERT_TRUE(glfwGetWindowAttrib(window_, GLFW_FOCUSED));
        frames(2);
    }
    void TearDown() override { stop_workbench(); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) run_frame(window_, params_);
    }
    int rebuilds_over(int n) { return count_rebuilds(window_, params_, n); }
    // Turns the slider into a text entry, as a ctrl-click does.
    void open_text_entry(const char* label) {
        const ImVec2 slider = widget_centre(label);
        glfwSetCursorPos(window_, slider.x, slider.y);
        frames(1);
        key(GLFW_KEY_LEFT_CONTROL, GLFW_PRESS);
        click();
        frames(2);
        key(GLFW_KEY_LEFT_CONTROL, GLFW_RELEASE);
    }
    void key(int code, int action) { ui_backend_key_callback(window_, code, 0, action, 0); }
    void click() {
        ui_backend_mouse_button_callback(window_, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
        ui_backend_mouse_button_callback(window_, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    }
    // The centre of the panel's widget with this label. The panel's rows are found once, by
    // hovering down the panel a few pixels at a time and noting which widget the UI library
    // reports under the pointer.
    ImVec2 widget_centre(const char* label) {
        ImGuiWindow* panel = ImGui::FindWindowByName("1st_Parameters");
        EXPECT_NE(panel, nullptr);
        if (!panel) return ImVec2(0, 0);
        const float x = panel->Pos.x + 80.0f;
        if (rows_.empty()) {
            for (float y = panel->Pos.y; y < panel->Pos.y + panel->Size.y; y += 5.0f) {
                glfwSetCursorPos(window_, x, y);
                frames(1);
                const ImGuiID hovered = ImGui::GetCurrentContext()->HoveredId;
                if (!hovered) continue;
                auto row = rows_.emplace(hovered, ImVec2(y, y)).first;
                row->second.y = y;
            }
        }
        const auto row = rows_.find(panel->GetID(label));
        EXPECT_NE(row, rows_.end()) << "no widget " << label << " in the panel";
        if (row == rows_.end()) return ImVec2(0, 0);
        return ImVec2(x, (row->second.x + row->second.y) / 2.0f);
    }
    // Drags with the real pointer (X test input) from a widget's centre to x.
    void drag(ImVec2 from, float to_x) {
        int wx = 0, wy = 0;
        glfwGetWindowPos(window_, &wx, &wy);
        auto xdotool = [&](const std::string& args) {
            ASSERT_EQ(system(("xdotool " + args).c_str()), 0) << args;
            glfwWaitEventsTimeout(0.05);
        };
        xdotool("mousemove " + std::to_string(wx + int(from.x)) + " " + std::to_string(wy + int(from.y)));
        frames(1);
        xdotool("mousedown 1");
        frames(2);
        xdotool("mousemove " + std::to_string(wx + int(to_x)) + " " + std::to_string(wy + int(from.y)));
        frames(3);
        xdotool("mouseup 1");
        frames(2);
    }

    GLFWwindow* window_ = nullptr;
    ShaderParams params_;
    std::map<ImGuiID, ImVec2> rows_;  // widget id -> first and last y hovering it
};

TEST_F(Panel, ClickOnReloadButtonRebuildsOnceAndTheSameFrameDrawsTheNewShader) {
    const ImVec2 button = widget_centre("Fragment_shader Reload button");
    glfwSetCursorPos(window_, button.x, button.y);
    frames(1);
    write_file("shader.fs", kGreen);
    click();  // pressed and released between two frames
    EXPECT_EQ(rebuilds_over(3), 1);
    // The frame that rebuilt has been swapped: far from the panel the image is green.
    const Rgba image = read_window_pixel(x11_window_of(window_), 900, 400);
    EXPECT_TRUE(near_colour(image, Rgba{0, 255, 0, 255})) << image.r << "," << image.g;
}

TEST_F(Panel, HeldReloadKeyRebuildsEveryFrameAndATapRebuildsOnce) {
    key(GLFW_KEY_R, GLFW_PRESS);
    EXPECT_EQ(rebuilds_over(5), 5);
    key(GLFW_KEY_R, GLFW_REPEAT);
    EXPECT_EQ(rebuilds_over(2), 2);
    key(GLFW_KEY_R, GLFW_RELEASE);
    EXPECT_EQ(rebuilds_over(2), 0);

    key(GLFW_KEY_R, GLFW_PRESS);  // a tap between two frames is held for one frame
    key(GLFW_KEY_R, GLFW_RELEASE);
    EXPECT_EQ(rebuilds_over(3), 1);
}

TEST_F(Panel, EnterOrKeypadEnterTappedBetweenFramesCommitsATypedValue) {
    for (int enter : {GLFW_KEY_ENTER, GLFW_KEY_KP_ENTER}) {
        open_text_entry("ganma");
        ASSERT_NE(ImGui::GetActiveID(), 0u);
        // Select all, type the value, then a tap of Enter all within one frame gap each, as
        // happens at a low frame rate.
        key(GLFW_KEY_LEFT_CONTROL, GLFW_PRESS);
        key(GLFW_KEY_A, GLFW_PRESS);
        key(GLFW_KEY_A, GLFW_RELEASE);
        frames(1);
        key(GLFW_KEY_LEFT_CONTROL, GLFW_RELEASE);
        const char* typed = enter == GLFW_KEY_ENTER ? "0.25" : "0.75";
        for (const char* c = typed; *c; ++c) ui_backend_char_callback(window_, *c);
        frames(1);
        key(enter, GLFW_PRESS);
        key(enter, GLFW_RELEASE);
        frames(2);
        // The entry is closed: the value is committed and the slider is a slider again.
        EXPECT_EQ(ImGui::GetActiveID(), 0u) << enter;
        EXPECT_FLOAT_EQ(params_.ganma, enter == GLFW_KEY_ENTER ? 0.25f : 0.75f) << enter;
    }
}

TEST_F(Panel, TypingRIntoASliderTextEntryAlsoRebuilds) {
    open_text_entry("ganma");
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);  // the slider is now a text entry
    key(GLFW_KEY_R, GLFW_PRESS);
    ui_backend_char_callback(window_, 'r');
    EXPECT_EQ(rebuilds_over(2), 2);
    key(GLFW_KEY_R, GLFW_RELEASE);
}

TEST_F(Panel, DraggingPastBothEndsStopsAtTheRangeLimits) {
    struct Slider {
        const char* label;
        float ShaderParams::*field;  // float fields
        int ShaderParams::*int_field;
        int index;                   // component of an array field, or -1
        float min, max;
    } sliders[] = {
        {"t", nullptr, &ShaderParams::t_offset, -1, 0, 100000},
        {"beat", nullptr, &ShaderParams::beat, -1, 1, 8},
        {"r", &ShaderParams::r, nullptr, -1, 0, 0.01f},
        {"ganma", &ShaderParams::ganma, nullptr, -1, 0, 1},
        {"_far", &ShaderParams::far_, nullptr, -1, 0, 3},
        {"step", &ShaderParams::step, nullptr, -1, 0, 1},
        {"camera_pos.x", nullptr, nullptr, 0, -1, 1},
        {"camera_pos.z", nullptr, nullptr, 2, -1, 1},
        {"light.y", nullptr, nullptr, 4, -1, 1},
    };
    auto value = [&](const Slider& s) -> float {
        if (s.field) return params_.*s.field;
        if (s.int_field) return static_cast<float>(params_.*s.int_field);
        return s.index < 3 ? params_.camera_pos[s.index] : params_.light[s.index - 3];
    };
    for (const Slider& s : sliders) {
        const ImVec2 centre = widget_centre(s.label);
        drag(centre, 0.0f);
        EXPECT_EQ(value(s), s.min) << s.label;
        drag(centre, 1279.0f);
        EXPECT_EQ(value(s), s.max) << s.label;
    }
}

// Builds the panel in a frame run by hand, with the UI library logging its text to the
// clipboard (through the backend's clipboard hooks) when the panel ends; returns the text.
std::string panel_text(GLFWwindow* window, ShaderParams& params) {
    ui_backend_new_frame();
    ImGui::LogToClipboard();
    draw_parameter_panel(params);
    const char* text = glfwGetClipboardString(window);
    return text ? text : "";
}

TEST_F(Panel, ReadoutsShowStartTickAndTheShiftedTimeOfTheFrame) {
    params_.t_offset = 100000;
    const uint32_t tick_before = get_tick_count();
    const std::string text = panel_text(window_, params_);
    draw_raymarch_pass(params_);
    const uint32_t tick_after = get_tick_count();
    ImGui::Render();
    float t = 0;
    gl_entry<PFNGLGETUNIFORMFVPROC>("glGetUniformfv")(
        g_program, gl_entry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation")(g_program, "t"), &t);

    const std::vector<std::string> rows = {
        "Orvalis", "                              by Tovrin",
        "program_start time= " + std::to_string(start_tick), "fixed time = ",
        "Application average ", "camera_pos", "camera_pos.x", "camera_pos.y", "camera_pos.z",
        "light", "light.x", "light.y", "light.z", "etc.", "ganma", "_far", "beat", "step",
        "Fragment_shader Reload button"};
    size_t at = 0;
    for (const std::string& row : rows) {  // in this order, top to bottom
        const size_t found = text.find(row, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << row << "\n[" << text << "]";
        at = found + row.size();
    }
    const size_t fixed_at = text.find("fixed time = ");
    ASSERT_NE(fixed_at, std::string::npos);
    const double fixed_time = strtod(text.c_str() + fixed_at + 13, nullptr);
    EXPECT_GE(fixed_time, 100000.0);
    // The uniform reads the counter again, a little later than the readout did.
    EXPECT_GE(static_cast<double>(t), fixed_time);
    EXPECT_LE(static_cast<double>(t) - fixed_time, static_cast<double>(tick_after - tick_before));
    const size_t rate_at = text.find("Application average ");
    float ms = 0, fps = 0;
    char tail[8] = {0};
    ASSERT_EQ(sscanf(text.c_str() + rate_at, "Application average %f ms/frame (%f FPS%1[)]", &ms,
                     &fps, tail), 3)
        << text;
    // ms * fps is 1000 but for the rounding of each, ms to three decimals and fps to one: the
    // product is off by at most the true ms times fps's rounding plus the true fps times ms's,
    // and the true values are at most the shown ones plus their rounding. (Bounded by the
    // shown values alone, a slow frame's fps, 0.55 shown as 0.6, fell outside.)
    const double tolerance = (ms + 0.0005) * 0.05 + (fps + 0.05) * 0.0005 + 0.01;
    EXPECT_NEAR(static_cast<double>(ms) * fps, 1000.0, tolerance) << text;
}

TEST_F(Panel, CollapsedPanelKeepsValuesAndUniformsKeepFlowing) {
    params_.beat = 5;
    params_.ganma = 0.25f;
    ImGui::SetWindowCollapsed("1st_Parameters", true);
    frames(2);
    EXPECT_TRUE(ImGui::FindWindowByName("1st_Parameters")->Collapsed);
    const GLint location =
        gl_entry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation")(g_program, "t");
    float t1 = 0, t2 = 0;
    gl_entry<PFNGLGETUNIFORMFVPROC>("glGetUniformfv")(g_program, location, &t1);
    usleep(20000);
    frames(1);
    gl_entry<PFNGLGETUNIFORMFVPROC>("glGetUniformfv")(g_program, location, &t2);
    EXPECT_GT(t2, t1);
    EXPECT_EQ(params_.beat, 5);
    EXPECT_EQ(params_.ganma, 0.25f);
}

}  // namespace
