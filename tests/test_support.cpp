/*
 * Gives the tests a GL window, pixel and program queries, throwaway directories and JSON input,
 * and drives the program's build and frame loop inside the test process. build_in_temp_dir ties
 * much of it together: it enters a new directory, starts recording message boxes, writes shader.fs
 * there and then builds, so boxes shown during the build land in g_recorded_boxes. Building,
 * querying programs and reading pixels need a current GL context, which open_test_window supplies.
 * The working directory, the recorded boxes and g_program belong to the whole process, so what one
 * test leaves in them is there for the next.
 */
#include "tests/test_support.h"

#include "app/app.h"
#include "platform/gl_entry_points.h"
#include "platform/message_box.h"
#include "platform/tick_counter.h"
#include "render/frame_time.h"
#include "render/shader_program.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

std::vector<RecordedBox> g_recorded_boxes;

static void print_glfw_error(int error, const char* description) {
    fprintf(stderr, "test: windowing library error %d: %s\n", error, description);
}

GLFWwindow* open_test_window(int width, int height) {
    // GLFW allows this before glfwInit, so a failing glfwInit is reported too.
    glfwSetErrorCallback(print_glfw_error);
    // NOTE: on a loaded machine the X server now and then refuses a connection for a moment;
    // a few tries keep that from failing a test that is not about it.
    bool ready = false;
    // Ten failed tries with 200 ms after each give up after about two seconds.
    for (int attempt = 0; attempt < 10 && !ready; ++attempt) {
        ready = glfwInit() == GLFW_TRUE;
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!ready) {
        fprintf(stderr, "test: no windowing library (is DISPLAY set?)\n");
        abort();
    }
    GLFWwindow* window = glfwCreateWindow(width, height, "orvalis test", nullptr, nullptr);
    if (!window) abort();
    glfwMakeContextCurrent(window);
    return window;
}

Rgba read_pixel(int x, int y) {
    unsigned char p[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Rgba{p[0], p[1], p[2], p[3]};
}

// The bound is inclusive: with tolerance 2, 100 matches 102 but not 103.
bool near_colour(Rgba a, Rgba b, int tolerance) {
    return abs(a.r - b.r) <= tolerance && abs(a.g - b.g) <= tolerance &&
           abs(a.b - b.b) <= tolerance && abs(a.a - b.a) <= tolerance;
}

// The directories enter_temp_dir made; removed when the test process exits.
static std::vector<std::filesystem::path> g_temp_dirs;

static void remove_temp_dirs() {
    std::error_code error;
    // Leave the directory first, as some systems refuse to delete the working directory. The
    // error_code overloads report failures without throwing while the process exits.
    std::filesystem::current_path(std::filesystem::temp_directory_path(error), error);
    for (const auto& dir : g_temp_dirs) std::filesystem::remove_all(dir, error);
}

std::string enter_temp_dir() {
    // temp_directory_path honours TMPDIR (and TMP, TEMP on Windows).
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::random_device seed;
    std::mt19937 random(seed());
    std::filesystem::path dir;
    for (int attempt = 0; attempt < 100 && dir.empty(); ++attempt) {
        const auto candidate = base / ("orvalis-test-" + std::to_string(random() % 1000000000));
        // create_directory returns false for a name that already exists, so another process's
        // directory is not taken over; the next number is tried instead.
        if (std::filesystem::create_directory(candidate, error)) dir = candidate;
    }
    if (dir.empty()) abort();
    std::filesystem::current_path(dir, error);
    if (error) abort();
    // Registered with the first directory only; one run of the handler removes the whole list.
    if (g_temp_dirs.empty()) atexit(remove_temp_dirs);
    g_temp_dirs.push_back(dir);
    return dir.string();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A missing file and an empty one both come back as "".
    text << in.rdbuf();
    return text.str();
}

static void record_box(const char* title, const char* text) {
    g_recorded_boxes.push_back(RecordedBox{title, text});
}

void record_message_boxes() {
    g_recorded_boxes.clear();
    set_message_box_handler(record_box);
}

void build_in_temp_dir(const std::string& source) {
    enter_temp_dir();
    record_message_boxes();
    write_file("shader.fs", source);
    build_shader_program();
    // A failed ASSERT leaves this function only: start_tick keeps its old value and the calling
    // test goes on.
    ASSERT_TRUE(program_linked(g_program)) << g_recorded_boxes.size();
    start_tick = static_cast<int32_t>(get_tick_count());
}

int count_rebuilds(GLFWwindow* window, ShaderParams& params, int n) {
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const GLuint before = g_program;
        run_frame(window, params);
        // The ids are compared once per frame, so a frame adds at most 1.
        if (g_program != before) ++count;
    }
    return count;
}

GLint current_program() {
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

bool program_linked(GLuint program) {
    GLint linked = GL_FALSE;
    gl_entry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv")(program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE;
}

bool is_program(GLuint program) {
    return gl_entry<PFNGLISPROGRAMPROC>("glIsProgram")(program) == GL_TRUE;
}

std::string json_quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    return out + "\"";
}

std::string shadertoy_json(const std::vector<JsonPass>& passes) {
    std::string json = "{\"Shader\": {\"info\": {\"id\": \"test\"}, \"renderpass\": [";
    for (size_t i = 0; i < passes.size(); ++i) {
        const JsonPass& p = passes[i];
        // Only code is escaped; type, name and inputs go in as they are, so inputs must already be
        // JSON. An output of 0 gives an empty outputs list, 257 gives one entry with id 257.
        json += std::string(i ? "," : "") + "{\"type\": \"" + p.type + "\", \"name\": \"" + p.name +
                "\", \"code\": " + json_quoted(p.code) + ", \"inputs\": [" + p.inputs +
                "], \"outputs\": [" +
                (p.output ? "{\"id\": " + std::to_string(p.output) + ", \"channel\": 0}" : "") + "]}";
    }
    return json + "]}}";
}

bool has_video_device() {
    // Looks for the names video0 to video63 without opening a device.
    for (int n = 0; n < 64; n++)
        if (std::filesystem::exists("/dev/video" + std::to_string(n))) return true;
    return false;
}
