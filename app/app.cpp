// Application shell. Everything runs on the main thread, with the one GL context current
// from start-up to termination; only the sound output's own thread takes the frames queued
// for it (app/sound_playback.h).
#include "app/app.h"

#include "app/snapshot.h"
#include "app/sound_playback.h"
#include "app/start_values.h"
#include "platform/close_request.h"
#include "platform/display_loss.h"
#include "platform/file_watch.h"
#include "platform/other_files_watch.h"
#include "platform/gl_entry_points.h"
#include "platform/standard_streams.h"
#include "platform/tick_counter.h"
#include "platform/windowing_libraries.h"
#include "ui_backend/ui_backend.h"
#include "controls/camera.h"
#include "controls/parameter_panel.h"
#include "controls/saved_values.h"
#include "controls/uniform_controls.h"
#include "render/raymarch_pass.h"
#include "controls/shader_keyboard.h"
#include "controls/time_keys.h"
#include "render/frame_time.h"
#include "render/keyboard_texture.h"
#include "render/sound_forms.h"
#include "render/video_channels.h"
#include "render/shader_inputs.h"
#include "render/shader_program.h"
#include "render/kept_image.h"
#include "render/passes.h"
#include "render/window_image.h"
#include "render/sound_shader.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <atomic>
#include <cfloat>  // Required for: FLT_MAX
#include <cstdio>
#include <sys/stat.h>  // Required for: stat()

const char* const kWindowTitle = "ImGui+demoscene example";

void glfw_error_callback(int error, const char* description) {
    print_text(stderr, "Error %d: %s\n", error, description);
}

// The UI library's settings file, and the largest one it is given to read. The workbench
// writes under 200 bytes there (one panel and the library's own debug window); 64 KiB leaves
// room for hundreds of windows, yet keeps a huge file from holding up the first frame.
static const char kSettingsFileName[] = "imgui.ini";
static const off_t kMaxSettingsFileSize = 64 * 1024;

// False, with one line on stderr saying why, when the settings file exists but is not a
// regular file of a sensible size: the UI library would block on a FIFO or spend minutes
// parsing a huge file. The panel then starts at its default place and the file is left alone.
static bool settings_file_usable() {
    struct stat info {};
    if (stat(kSettingsFileName, &info) != 0) return true;  // none yet: the library makes it
    if (!S_ISREG(info.st_mode)) {
        print_text(stderr, "%s: not a regular file; panel settings are neither loaded nor saved\n",
                   kSettingsFileName);
        return false;
    }
    if (info.st_size > kMaxSettingsFileSize) {
        print_text(stderr, "%s: larger than %ld bytes; panel settings are neither loaded nor saved\n",
                   kSettingsFileName, static_cast<long>(kMaxSettingsFileSize));
        return false;
    }
    return true;
}

// UI start-up: the UI library's context, the backend for the window, the dark style.
static void start_ui(GLFWwindow* window) {
    ImGui::CreateContext();
    if (!settings_file_usable()) ImGui::GetIO().IniFilename = nullptr;
    ui_backend_init(window, true);
    ImGui::StyleColorsDark();
}

// UI render stage: finishes the UI frame and draws it over the image.
static void render_ui() {
    ImGui::Render();
    ui_backend_render_draw_data(ImGui::GetDrawData());
}

// UI shut-down: the backend's cursors and font texture, then the UI context.
static void stop_ui() {
    ui_backend_shutdown();
    ImGui::DestroyContext();
}

// Selects a program for drawing (0 for the fixed-function pipeline).
static void use_program(GLuint program) {
    gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(program);
}

GLFWwindow* start_workbench(ShaderParams& params) {
    // Registered first, so that a failing initialisation is reported too.
    glfwSetErrorCallback(glfw_error_callback);
    if (!glfwInit()) return nullptr;
    keep_windowing_libraries_loaded();
    // A lost display ends the workbench at once; the watch's thread must not hold up the exit.
    end_on_display_loss(file_watch_stop);
    GLFWwindow* window = glfwCreateWindow(kWindowWidth, kWindowHeight, kWindowTitle, nullptr,
                                          nullptr);
    if (!window) {
        // The error callback has said why; nothing can run without a window.
        glfwTerminate();
        return nullptr;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    forget_keyboard_textures();  // any of an earlier context went with it
    forget_kept_image();
    forget_window_image();
    forget_window_shifted_program();
    forget_sound_form_textures();

    // A compile error shows its box here, before the first frame.
    build_shader_program();
    start_tick = static_cast<int32_t>(get_tick_count());
    start_ui(window);
    params = ShaderParams{};
    use_program(g_program);
    return window;
}

// The window's part of the frame's shader inputs: the size drawn to, the cursor over the
// image (in framebuffer pixels from the bottom left; not while the UI has the mouse) and the
// frame rate. The mouse is the one the UI backend read at this frame's start (its press
// latch included), so nothing is asked of the windowing library twice.
static void update_frame_inputs(int width, int height) {
    FrameInputs& inputs = g_frame_inputs;
    inputs.width = static_cast<float>(width);
    inputs.height = static_cast<float>(height);
    const ImGuiIO& io = ImGui::GetIO();
    inputs.frame_rate = io.Framerate;
    // The buttons held over the image, not over the panel (the VS Code extension's iMouseButton).
    const bool over_image = io.MousePos.x != -FLT_MAX && !io.WantCaptureMouse;
    inputs.mouse_buttons[0] = over_image && io.MouseDown[0] ? 1.0f : 0.0f;
    inputs.mouse_buttons[1] = over_image && io.MouseDown[1] ? 1.0f : 0.0f;
    if (io.MousePos.x == -FLT_MAX) {  // no cursor over the window: the inputs stay as they were
        track_shadertoy_mouse(inputs.shadertoy_mouse[0], inputs.shadertoy_mouse[1], false,
                              io.WantCaptureMouse, inputs.shadertoy_mouse);
        return;
    }
    const float pixel_x = io.MousePos.x * io.DisplayFramebufferScale.x;
    const float pixel_y = static_cast<float>(height) - io.MousePos.y * io.DisplayFramebufferScale.y;
    if (!io.WantCaptureMouse) {
        inputs.cursor[0] = pixel_x;
        inputs.cursor[1] = pixel_y;
    }
    track_shadertoy_mouse(pixel_x, pixel_y, io.MouseDown[0], io.WantCaptureMouse,
                          inputs.shadertoy_mouse);
}

// The sound shader's frames for the mixer. A failure to draw them is said once; they play
// silent.
static bool g_sound_failure_said = false;
static bool generate_shader_sound(long long first, int count, float* stereo) {
    std::string error;
    if (render_sound_frames(first, count, stereo, &error)) return true;
    if (!g_sound_failure_said)
        print_text(stderr, "orvalis: warning: the sound shader is not heard: %s\n", error.c_str());
    g_sound_failure_said = true;
    return false;
}

void run_frame(GLFWwindow* window, ShaderParams& params) {
    glfwPollEvents();
    ui_backend_new_frame();
    check_shader_saved();
    check_reload_key();
    check_shader_keyboard();
    check_time_keys();
    check_snapshot_key();
    draw_parameter_panel(params);
    draw_uniform_controls();
    keep_saved_values(get_tick_count());
    draw_error_window();

    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
    glClear(GL_COLOR_BUFFER_BIT);

    update_frame_inputs(width, height);
    draw_raymarch_pass(params);
    // What is heard next, from the time just drawn on: the sound channels and the sound
    // shader, if the shader has one (its blocks are drawn here, on the loop's context).
    set_sound_generator(sound_shader_present() ? generate_shader_sound : nullptr);
    play_sound(shader_time_ms(params), g_time_held);
    take_snapshot_if_asked(params, width, height);
    end_keyboard_frame();

    // The UI is drawn by the fixed-function pipeline, with no program selected.
    use_program(0);
    render_ui();
    use_program(g_program);

    glfwSwapBuffers(window);
}

// ---- resting while time is held -------------------------------------------------------------
// While time is held and the UI has settled, nothing on screen changes until something
// happens: the loop sleeps in the windowing library's event wait instead of redrawing. Any
// input, a resize or a close, a save under --watch (the watch wakes the wait) or a close
// request by signal (seen within kRestCheckSeconds) brings the next frame at once.

// Frames drawn after the last happening before the loop rests: the UI library needs a few to
// settle hover and active states.
static const int kSettleFrames = 3;
static const double kRestCheckSeconds = 0.1;

// All mutable state of this section: whether anything happened since the loop began to
// rest (set by callbacks and by the watch's thread), and the callbacks installed before ours.
static std::atomic<bool> g_happened{false};
static bool g_watch_wakes = false;
static GLFWkeyfun g_next_key = nullptr;
static GLFWcharfun g_next_char = nullptr;
static GLFWmousebuttonfun g_next_mouse_button = nullptr;
static GLFWscrollfun g_next_scroll = nullptr;

static void note_key(GLFWwindow* w, int key, int scancode, int action, int mods) {
    g_happened = true;
    shader_keyboard_key(key, action, mods);
    if (g_next_key) g_next_key(w, key, scancode, action, mods);
}
static void note_char(GLFWwindow* w, unsigned int codepoint) {
    g_happened = true;
    if (g_next_char) g_next_char(w, codepoint);
}
static void note_mouse_button(GLFWwindow* w, int button, int action, int mods) {
    g_happened = true;
    camera_button_event(button, action == GLFW_PRESS);
    if (g_next_mouse_button) g_next_mouse_button(w, button, action, mods);
}
static void note_scroll(GLFWwindow* w, double x, double y) {
    g_happened = true;
    if (g_next_scroll) g_next_scroll(w, x, y);
}
static void note_cursor(GLFWwindow*, double x, double y) {
    g_happened = true;
    camera_cursor_event(x, y);
}
static void note_size(GLFWwindow*, int, int) { g_happened = true; }
static void note_refresh(GLFWwindow*) { g_happened = true; }
static void note_focus(GLFWwindow*, int focused) {
    g_happened = true;
    if (!focused) shader_keyboard_lost();
}

// Called by the watch's thread: a change in the watched folders.
static void wake_for_watch() {
    g_happened = true;
    glfwPostEmptyEvent();
}

// Notes every happening, in front of the UI backend's own callbacks.
static void note_happenings(GLFWwindow* window) {
    g_next_key = glfwSetKeyCallback(window, note_key);
    g_next_char = glfwSetCharCallback(window, note_char);
    g_next_mouse_button = glfwSetMouseButtonCallback(window, note_mouse_button);
    g_next_scroll = glfwSetScrollCallback(window, note_scroll);
    glfwSetCursorPosCallback(window, note_cursor);
    glfwSetFramebufferSizeCallback(window, note_size);
    glfwSetWindowRefreshCallback(window, note_refresh);
    glfwSetWindowFocusCallback(window, note_focus);
    g_watch_wakes = file_watch_wake_on_change(wake_for_watch);
}

// Sleeps until something happens.
static void rest(GLFWwindow* window, bool watch) {
    g_happened = false;
    while (!g_happened && !glfwWindowShouldClose(window) && !close_requested()) {
        glfwWaitEventsTimeout(kRestCheckSeconds);
        // Where the watch cannot wake the wait, a frame now and then looks for saves; a
        // change of another file of the shader brings one too.
        if (watch && (!g_watch_wakes || other_files_changing())) break;
        // Changed values wait for their write: the next frame makes it.
        if (saved_values_waiting()) break;
    }
}

void stop_workbench() {
    stop_sound();
    stop_ui();
    // Terminating also destroys the window and its context, and the program with it.
    glfwTerminate();
}

int run_workbench(const CommandLine& line) {
    const bool watch = line.watch;
    // Watching starts before the first build, so no save after it is missed. Under watch a
    // failed build never blocks: the last program that built goes on drawing.
    if (watch && !file_watch_start(g_shader_file.c_str())) return 2;
    g_keep_last_good = watch;
    ShaderParams params;
    install_close_request_handlers();
    GLFWwindow* window = start_workbench(params);
    if (!window) return 1;
    // The values kept beside the shader, then those the command line gives.
    open_saved_values(g_shader_file);
    const int status = apply_start_values(line);
    if (status >= 0) {
        stop_workbench();
        file_watch_stop();
        return status;
    }
    params = line.params;
    g_window_scale = line.scale;
    g_held_samples = line.held_samples;
    g_accumulation_limit = line.held_samples;  // Fragmentarium's progressive frames
    set_window_bands(line.tiles == 1 ? BandsWhen::always : line.tiles == 2 ? BandsWhen::never
                                                                            : BandsWhen::heavy);
    note_happenings(window);
    int settle_frames = kSettleFrames;
    while (!glfwWindowShouldClose(window)) {
        if (g_time_held && settle_frames == 0) {
            rest(window, watch);
            settle_frames = kSettleFrames;
        }
        g_happened = false;
        run_frame(window, params);
        // A video's frame asked for at a held time is drawn once its decoder has it; a held
        // image goes on being refined, or drawn in bands, until it is whole, and a progressive
        // one until its limit.
        const bool busy = video_frames_awaited() || window_image_busy() || passes_refining();
        settle_frames = g_happened || !g_time_held || busy ? kSettleFrames : settle_frames - 1;
        // Ctrl+C or SIGTERM closes the window as its close button does.
        if (close_requested()) glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
    keep_saved_values(get_tick_count(), true);
    stop_workbench();
    file_watch_stop();
    return 0;
}
