// The UI backend against a real window, a real GL context and a real UI context: the
// callbacks, the frame set-up and the draw-data renderer with the state it must put back.
#include "tests/test_support.h"
#include "ui_backend/ui_backend.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace {

class UiBackend : public testing::Test {
protected:
    void SetUp() override {
        enter_temp_dir();  // the UI library writes imgui.ini into the working directory
        window_ = open_test_window();
        ImGui::CreateContext();
        ui_backend_init(window_, true);
    }
    void TearDown() override {
        ui_backend_shutdown();
        ImGui::DestroyContext();
        glfwTerminate();
    }
    // Starts a UI frame with a small window at (20, 20) and finishes it, ready to draw.
    ImDrawData* build_probe_frame() {
        ui_backend_new_frame();
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        ImGui::SetNextWindowSize(ImVec2(200, 100));
        ImGui::Begin("probe");
        ImGui::Text("hello");
        ImGui::End();
        ImGui::Render();
        return ImGui::GetDrawData();
    }
    // One UI frame with the probe window, drawn onto the current buffer.
    void draw_one_frame() { ui_backend_render_draw_data(build_probe_frame()); }
    GLFWwindow* window_ = nullptr;
};

TEST_F(UiBackend, KeyCallbackTracksPressAndReleaseOnly) {
    ImGuiIO& io = ImGui::GetIO();
    const int kFrame = -1;  // not an action: GLFW_RELEASE is 0
    struct Step {
        int key;
        int action;  // or kFrame: a frame start
        bool down_after;
    } steps[] = {
        {GLFW_KEY_A, GLFW_PRESS, true},
        {GLFW_KEY_A, kFrame, true},
        {GLFW_KEY_A, GLFW_REPEAT, true},
        {GLFW_KEY_A, GLFW_RELEASE, false},  // seen for a frame already: up at once
        {GLFW_KEY_A, GLFW_REPEAT, false},   // a repeat never presses
        {511, GLFW_PRESS, true},
        {511, kFrame, true},
        {511, GLFW_RELEASE, false},
    };
    for (const Step& s : steps) {
        if (s.action == kFrame) {
            ui_backend_new_frame();
            ImGui::EndFrame();
        } else {
            ui_backend_key_callback(window_, s.key, 0, s.action, 0);
        }
        EXPECT_EQ(io.KeysDown[s.key], s.down_after) << s.key << " action " << s.action;
    }
    // Codes outside the array leave it alone.
    bool before[512];
    memcpy(before, io.KeysDown, sizeof before);
    for (int key : {GLFW_KEY_UNKNOWN, 512, 100000}) {
        ui_backend_key_callback(window_, key, 0, GLFW_PRESS, 0);
        ui_backend_key_callback(window_, key, 0, GLFW_RELEASE, 0);
    }
    EXPECT_EQ(memcmp(before, io.KeysDown, sizeof before), 0);
}

TEST_F(UiBackend, KeyTapBetweenTwoFramesIsSeenDownForOneFrame) {
    ImGuiIO& io = ImGui::GetIO();
    // Events before each frame start ('P' press, 'R' release), and whether the UI library
    // sees the key down in that frame.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, bool>> frames;
    } cases[] = {
        {"tap", {{"PR", true}, {"", false}}},
        {"two taps in one gap", {{"PRPR", true}, {"", false}}},
        {"taps in two gaps", {{"PR", true}, {"PR", true}, {"", false}}},
        {"held, then released", {{"P", true}, {"", true}, {"R", false}}},
        {"tap, then held", {{"PRP", true}, {"", true}, {"R", false}}},
    };
    for (const Case& c : cases) {
        for (const auto& frame : c.frames) {
            for (char event : frame.first)
                ui_backend_key_callback(window_, GLFW_KEY_BACKSPACE, 0,
                                        event == 'P' ? GLFW_PRESS : GLFW_RELEASE, 0);
            ui_backend_new_frame();
            EXPECT_EQ(ImGui::IsKeyDown(GLFW_KEY_BACKSPACE), frame.second) << c.name;
            ImGui::EndFrame();
        }
        EXPECT_FALSE(io.KeysDown[GLFW_KEY_BACKSPACE]) << c.name;
    }
    // A tap of control between frames is a held modifier for that frame too.
    ui_backend_key_callback(window_, GLFW_KEY_LEFT_CONTROL, 0, GLFW_PRESS, 0);
    ui_backend_key_callback(window_, GLFW_KEY_LEFT_CONTROL, 0, GLFW_RELEASE, 0);
    ui_backend_new_frame();
    EXPECT_TRUE(io.KeyCtrl);
    ImGui::EndFrame();
    ui_backend_new_frame();
    EXPECT_FALSE(io.KeyCtrl);
    ImGui::EndFrame();
    // Shift held across a frame start, Right tapped under it and Shift let go before the next
    // one (Shift+Right at a low frame rate): that frame sees Right with Shift, then neither.
    ui_backend_key_callback(window_, GLFW_KEY_LEFT_SHIFT, 0, GLFW_PRESS, 0);
    ui_backend_new_frame();
    ImGui::EndFrame();
    ui_backend_key_callback(window_, GLFW_KEY_RIGHT, 0, GLFW_PRESS, 0);
    ui_backend_key_callback(window_, GLFW_KEY_RIGHT, 0, GLFW_RELEASE, 0);
    ui_backend_key_callback(window_, GLFW_KEY_LEFT_SHIFT, 0, GLFW_RELEASE, 0);
    ui_backend_new_frame();
    EXPECT_TRUE(ImGui::IsKeyDown(GLFW_KEY_RIGHT));
    EXPECT_TRUE(io.KeyShift);
    ImGui::EndFrame();
    ui_backend_new_frame();
    EXPECT_FALSE(ImGui::IsKeyDown(GLFW_KEY_RIGHT));
    EXPECT_FALSE(io.KeyShift);
    ImGui::EndFrame();
}

TEST_F(UiBackend, TextTypedRightAfterAShortcutBetweenSlowFramesIsKeptWhole) {
    // A text field holding "0.250" has the keyboard; the user selects all with Ctrl+A and
    // types 0.75, faster than the frames come (a slow shader). The frame that sees Ctrl (held
    // for it even when let go) takes no characters, and keys typed after Ctrl was let go are
    // not Ctrl's: not a character may be lost.
    char text[32];
    auto frame = [&](bool focus) {
        ui_backend_new_frame();
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        ImGui::Begin("field");
        if (focus) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##value", text, sizeof text);
        ImGui::End();
        ImGui::EndFrame();
    };
    // Events as the windowing library gives them: 'C'/'c' Ctrl down/up, 'A'/'a' the A key
    // down/up, '|' a frame start, anything else a character typed (its key, then the text).
    auto play = [&](const std::string& events) {
        for (char event : events) {
            switch (event) {
                case 'C': ui_backend_key_callback(window_, GLFW_KEY_LEFT_CONTROL, 0, GLFW_PRESS, 0); break;
                case 'c': ui_backend_key_callback(window_, GLFW_KEY_LEFT_CONTROL, 0, GLFW_RELEASE, 0); break;
                case 'A': ui_backend_key_callback(window_, GLFW_KEY_A, 0, GLFW_PRESS, 0); break;
                case 'a': ui_backend_key_callback(window_, GLFW_KEY_A, 0, GLFW_RELEASE, 0); break;
                case '|': frame(false); break;
                default:  // digits and '.' have the key codes of their characters
                    ui_backend_key_callback(window_, event, 0, GLFW_PRESS, 0);
                    ui_backend_char_callback(window_, static_cast<unsigned>(event));
                    ui_backend_key_callback(window_, event, 0, GLFW_RELEASE, 0);
            }
        }
    };
    struct Case {
        const char* name;
        const char* events;
    } cases[] = {
        {"text in the same gap as the shortcut", "CAca0.7|5||"},
        {"text in the gap after it, Ctrl let go first", "CAca|0.75||"},
        {"text in the gap after it, A let go first", "CAac|0.75||"},
        {"text before the next frame of a held Ctrl's release", "CA|a|c0.75||"},
    };
    for (const Case& c : cases) {
        snprintf(text, sizeof text, "0.250");
        frame(true);
        frame(false);
        play(c.events);
        EXPECT_STREQ(text, "0.75") << c.name;
    }
    // Without a shortcut, characters reach the field in the frame right after them.
    play("1|");
    EXPECT_STREQ(text, "0.751");
}

TEST_F(UiBackend, ModifiersFollowKeyStatesNotTheCallbackBits) {
    ImGuiIO& io = ImGui::GetIO();
    struct Case {
        int key;
        bool ImGuiIO::*flag;
    } cases[] = {
        {GLFW_KEY_RIGHT_CONTROL, &ImGuiIO::KeyCtrl}, {GLFW_KEY_LEFT_CONTROL, &ImGuiIO::KeyCtrl},
        {GLFW_KEY_RIGHT_SHIFT, &ImGuiIO::KeyShift},  {GLFW_KEY_LEFT_SHIFT, &ImGuiIO::KeyShift},
        {GLFW_KEY_RIGHT_ALT, &ImGuiIO::KeyAlt},      {GLFW_KEY_LEFT_ALT, &ImGuiIO::KeyAlt},
        {GLFW_KEY_RIGHT_SUPER, &ImGuiIO::KeySuper},  {GLFW_KEY_LEFT_SUPER, &ImGuiIO::KeySuper},
    };
    const int all_bits = GLFW_MOD_CONTROL | GLFW_MOD_SHIFT | GLFW_MOD_ALT | GLFW_MOD_SUPER;
    for (const Case& c : cases) {
        ui_backend_key_callback(window_, c.key, 0, GLFW_PRESS, 0);  // bits say: nothing held
        EXPECT_TRUE(io.*c.flag) << c.key;
        ui_backend_new_frame();  // the press has been seen, so the release applies at once
        ImGui::EndFrame();
        ui_backend_key_callback(window_, c.key, 0, GLFW_RELEASE, all_bits);  // bits say: held
        EXPECT_FALSE(io.*c.flag) << c.key;
    }
}

TEST_F(UiBackend, CharactersAndScrollReachTheUiLibrary) {
    ImGuiIO& io = ImGui::GetIO();
    for (unsigned int c : {0u, unsigned('r'), 0xFFFFu, 0x10000u, 0x1F600u})
        ui_backend_char_callback(window_, c);
    ui_backend_new_frame();  // characters are handed over at a frame start
    ASSERT_EQ(io.InputQueueCharacters.Size, 2);
    EXPECT_EQ(io.InputQueueCharacters[0], 'r');
    EXPECT_EQ(io.InputQueueCharacters[1], 0xFFFF);
    ImGui::EndFrame();

    ui_backend_scroll_callback(window_, 0.5, 1.0);
    ui_backend_scroll_callback(window_, -2.0, 1.5);
    EXPECT_FLOAT_EQ(io.MouseWheelH, -1.5f);
    EXPECT_FLOAT_EQ(io.MouseWheel, 2.5f);
}

TEST_F(UiBackend, ClickBetweenTwoFramesIsHeldForExactlyOneFrame) {
    ImGuiIO& io = ImGui::GetIO();
    ui_backend_mouse_button_callback(window_, GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
    ui_backend_mouse_button_callback(window_, GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, 0);
    ui_backend_mouse_button_callback(window_, 5, GLFW_PRESS, 0);  // outside 0..2: ignored
    ui_backend_new_frame();
    EXPECT_FALSE(io.MouseDown[0]);
    EXPECT_TRUE(io.MouseDown[1]);
    EXPECT_FALSE(io.MouseDown[2]);
    ImGui::EndFrame();
    ui_backend_new_frame();
    EXPECT_FALSE(io.MouseDown[1]);
    ImGui::EndFrame();
}

TEST_F(UiBackend, FrameSetUpFillsDisplayAndTime) {
    ImGuiIO& io = ImGui::GetIO();
    ui_backend_new_frame();
    EXPECT_EQ(io.DisplaySize.x, 1280.0f);
    EXPECT_EQ(io.DisplaySize.y, 720.0f);
    EXPECT_EQ(io.DisplayFramebufferScale.x, 1.0f);
    EXPECT_EQ(io.DisplayFramebufferScale.y, 1.0f);
    EXPECT_FLOAT_EQ(io.DeltaTime, 1.0f / 60.0f);  // the first frame has no previous time
    ImGui::EndFrame();
    const double previous = g_time;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ui_backend_new_frame();
    EXPECT_FLOAT_EQ(io.DeltaTime, static_cast<float>(g_time - previous));
    EXPECT_GE(io.DeltaTime, 0.03f);
    ImGui::EndFrame();
}

TEST_F(UiBackend, NoMouseWithoutFocus) {
    ImGuiIO& io = ImGui::GetIO();
    glfwFocusWindow(window_);
    glfwSetCursorPos(window_, 100, 120);
    for (int i = 0; i < 50 && !glfwGetWindowAttrib(window_, GLFW_FOCUSED); ++i)
        glfwWaitEventsTimeout(0.02);
    ASSERT_TRUE(glfwGetWindowAttrib(window_, GLFW_FOCUSED));
    ui_backend_new_frame();
    EXPECT_EQ(io.MousePos.x, 100.0f);
    EXPECT_EQ(io.MousePos.y, 120.0f);
    ImGui::EndFrame();

    GLFWwindow* other = glfwCreateWindow(100, 100, "other", nullptr, nullptr);
    glfwFocusWindow(other);
    for (int i = 0; i < 50 && glfwGetWindowAttrib(window_, GLFW_FOCUSED); ++i)
        glfwWaitEventsTimeout(0.02);
    ASSERT_FALSE(glfwGetWindowAttrib(window_, GLFW_FOCUSED));
    ui_backend_new_frame();
    EXPECT_EQ(io.MousePos.x, -FLT_MAX);
    EXPECT_EQ(io.MousePos.y, -FLT_MAX);
    ImGui::EndFrame();
    glfwDestroyWindow(other);
}

TEST_F(UiBackend, CursorTableAndCursorMode) {
    // Seven cursors of their own; the kinds beyond the table are empty and show the arrow.
    for (int i = 0; i < 7; ++i) {
        ASSERT_NE(g_mouse_cursors[i], nullptr) << i;
        for (int j = 0; j < i; ++j) EXPECT_NE(g_mouse_cursors[i], g_mouse_cursors[j]);
    }
    for (int i = 7; i < ImGuiMouseCursor_COUNT; ++i) EXPECT_EQ(g_mouse_cursors[i], nullptr);

    ImGuiIO& io = ImGui::GetIO();
    io.MouseDrawCursor = true;  // the UI library draws its own cursor: hide the system one
    ui_backend_new_frame();
    ImGui::EndFrame();
    EXPECT_EQ(glfwGetInputMode(window_, GLFW_CURSOR), GLFW_CURSOR_HIDDEN);

    io.MouseDrawCursor = false;
    ui_backend_new_frame();
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);  // a kind with no entry: the arrow
    ImGui::EndFrame();
    ui_backend_new_frame();
    ImGui::SetMouseCursor(ImGuiMouseCursor_None);
    ImGui::EndFrame();
    EXPECT_EQ(glfwGetInputMode(window_, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
    ui_backend_new_frame();
    ImGui::EndFrame();
    EXPECT_EQ(glfwGetInputMode(window_, GLFW_CURSOR), GLFW_CURSOR_HIDDEN);

    // A disabled cursor belongs to someone else: the backend leaves it alone.
    glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    ui_backend_new_frame();
    ImGui::EndFrame();
    EXPECT_EQ(glfwGetInputMode(window_, GLFW_CURSOR), GLFW_CURSOR_DISABLED);
}

TEST_F(UiBackend, FontTextureIsMadeOnceCarriedByTheAtlasAndDeletedAtShutdown) {
    EXPECT_EQ(g_font_texture, 0u);
    ui_backend_new_frame();
    ImGui::EndFrame();
    const unsigned int texture = g_font_texture;
    ASSERT_NE(texture, 0u);
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_EQ(ImGui::GetIO().Fonts->TexID, reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)));
    ui_backend_new_frame();
    ImGui::EndFrame();
    EXPECT_EQ(g_font_texture, texture);

    ui_backend_shutdown();
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(g_font_texture, 0u);
    EXPECT_EQ(ImGui::GetIO().Fonts->TexID, nullptr);
    for (GLFWcursor* cursor : g_mouse_cursors) EXPECT_EQ(cursor, nullptr);
    ui_backend_init(window_, true);  // for TearDown
}

// Every piece of GL state the renderer touches.
struct GlState {
    GLint texture, polygon_mode[2], viewport[4], scissor_box[4];
    GLboolean blend, scissor_test, texture_2d, cull_face, depth_test;
    GLboolean vertex_array, texcoord_array, color_array;
    GLint blend_src, blend_dst, matrix_mode;
    GLfloat projection[16], modelview[16];
};

GlState read_gl_state() {
    GlState s{};
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    glGetIntegerv(GL_POLYGON_MODE, s.polygon_mode);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetIntegerv(GL_SCISSOR_BOX, s.scissor_box);
    s.blend = glIsEnabled(GL_BLEND);
    s.scissor_test = glIsEnabled(GL_SCISSOR_TEST);
    s.texture_2d = glIsEnabled(GL_TEXTURE_2D);
    s.cull_face = glIsEnabled(GL_CULL_FACE);
    s.depth_test = glIsEnabled(GL_DEPTH_TEST);
    s.vertex_array = glIsEnabled(GL_VERTEX_ARRAY);
    s.texcoord_array = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    s.color_array = glIsEnabled(GL_COLOR_ARRAY);
    glGetIntegerv(GL_BLEND_SRC, &s.blend_src);
    glGetIntegerv(GL_BLEND_DST, &s.blend_dst);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrix_mode);
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
    return s;
}

void expect_same_state(const GlState& a, const GlState& b) {
    EXPECT_EQ(a.texture, b.texture);
    EXPECT_EQ(a.polygon_mode[0], b.polygon_mode[0]);
    EXPECT_EQ(a.polygon_mode[1], b.polygon_mode[1]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.viewport[i], b.viewport[i]) << "viewport " << i;
        EXPECT_EQ(a.scissor_box[i], b.scissor_box[i]) << "scissor box " << i;
    }
    EXPECT_EQ(a.blend, b.blend);
    EXPECT_EQ(a.scissor_test, b.scissor_test);
    EXPECT_EQ(a.texture_2d, b.texture_2d);
    EXPECT_EQ(a.cull_face, b.cull_face);
    EXPECT_EQ(a.depth_test, b.depth_test);
    EXPECT_EQ(a.vertex_array, b.vertex_array);
    EXPECT_EQ(a.texcoord_array, b.texcoord_array);
    EXPECT_EQ(a.color_array, b.color_array);
    EXPECT_EQ(a.blend_src, b.blend_src);
    EXPECT_EQ(a.blend_dst, b.blend_dst);
    EXPECT_EQ(a.matrix_mode, b.matrix_mode);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(a.projection[i], b.projection[i]) << "projection " << i;
        EXPECT_EQ(a.modelview[i], b.modelview[i]) << "modelview " << i;
    }
}

// State unlike anything the renderer sets, so that a missed restore shows.
void set_unusual_state() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPolygonMode(GL_FRONT, GL_LINE);
    glPolygonMode(GL_BACK, GL_POINT);
    glViewport(5, 6, 700, 500);
    glScissor(1, 2, 300, 400);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glBlendFunc(GL_ONE, GL_ZERO);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glTranslatef(0.25f, 0.0f, 0.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(0.5f, 0.5f, 1.0f);
    glMatrixMode(GL_TEXTURE);
}

TEST_F(UiBackend, DrawingPutsBackEveryPieceOfState) {
    set_unusual_state();
    const GlState before = read_gl_state();
    draw_one_frame();
    expect_same_state(before, read_gl_state());
}

TEST_F(UiBackend, ResetRenderStateMarkerIsHonouredNotCalled) {
    set_unusual_state();
    const GlState before = read_gl_state();
    ui_backend_new_frame();
    ImGui::Begin("probe");
    ImGui::Text("before");
    ImGui::GetWindowDrawList()->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    ImGui::Text("after");
    ImGui::End();
    ImGui::Render();
    ui_backend_render_draw_data(ImGui::GetDrawData());  // calling the marker would crash
    expect_same_state(before, read_gl_state());
}

TEST_F(UiBackend, UiIsDrawnOverTheImageAndNowhereElse) {
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_one_frame();
    const Rgba blue{0, 0, 255, 255};
    EXPECT_FALSE(near_colour(read_pixel(100, 720 - 70), blue, 10));  // inside the probe window
    EXPECT_TRUE(near_colour(read_pixel(600, 300), blue, 0));         // far from it
    EXPECT_TRUE(near_colour(read_pixel(230, 720 - 70), blue, 0));    // just right of it
}

TEST_F(UiBackend, ZeroSizedFramebufferDrawsNothingAndChangesNothing) {
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    set_unusual_state();
    const GlState before = read_gl_state();
    ImDrawData* data = build_probe_frame();
    ImGui::GetIO().DisplaySize = ImVec2(0, 0);  // as for a minimised window
    ui_backend_render_draw_data(data);
    expect_same_state(before, read_gl_state());
    glViewport(0, 0, 1280, 720);
    EXPECT_TRUE(near_colour(read_pixel(100, 720 - 70), Rgba{0, 0, 255, 255}, 0));
}

TEST_F(UiBackend, FramebufferScaleTwoDoublesClipRectsAndDrawsAtFullResolution) {
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImDrawData* data = build_probe_frame();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(640, 360);  // a window of half the framebuffer's size
    io.DisplayFramebufferScale = ImVec2(2, 2);
    std::vector<ImVec4> clips;
    for (int n = 0; n < data->CmdListsCount; ++n)
        for (const ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer) clips.push_back(cmd.ClipRect);
    ui_backend_render_draw_data(data);
    size_t k = 0;
    for (int n = 0; n < data->CmdListsCount; ++n)
        for (const ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer) {
            EXPECT_EQ(cmd.ClipRect.x, clips[k].x * 2);
            EXPECT_EQ(cmd.ClipRect.w, clips[k].w * 2);
            ++k;
        }
    // The window spans 20..220 display units, so 40..440 framebuffer pixels.
    const Rgba blue{0, 0, 255, 255};
    EXPECT_FALSE(near_colour(read_pixel(400, 720 - 200), blue, 10));
    EXPECT_TRUE(near_colour(read_pixel(460, 720 - 200), blue, 0));
}

}  // namespace
