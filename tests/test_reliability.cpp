// Reliability of the whole frame loop: hostile or broken "shader.fs" files reloaded through
// the held-R path, and a bounded soak of reloads and frames that must not leak memory or GL
// objects.
#include "app/app.h"
#include "platform/gl_entry_points.h"
#include "tests/test_support.h"
#include "ui_backend/ui_backend.h"
#include "render/shader_program.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kGood[] = "void main(){gl_FragColor=vec4(0.2,0.4,0.6,1.0);}";
const char kOtherGood[] = "void main(){gl_FragColor=vec4(1.0,0.0,0.0,1.0);}";

// Holds R for one frame, so the frame loop reloads once.
void reload_by_key(GLFWwindow* window, ShaderParams& params) {
    ui_backend_key_callback(window, GLFW_KEY_R, 0, GLFW_PRESS, 0);
    run_frame(window, params);
    ui_backend_key_callback(window, GLFW_KEY_R, 0, GLFW_RELEASE, 0);
}

std::string random_bytes(size_t size) {
    std::mt19937 generator(1234);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

struct BadInput {
    const char* name;
    std::function<void()> make;  // turns the good "shader.fs" into the bad one
    std::string stderr_text;     // exactly what stderr receives for the one reload
    bool box;                    // a "shader_error" box appears
    bool shows_shader;           // the program still links (the input was fine after all)
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

std::vector<BadInput> bad_inputs() {
    const std::string no_file = "shader.fs: No such file or directory\n";
    const std::string read_failure = "Could not read file: shader.fs.\n";
    return {
        {"random_bytes", [] { write_file("shader.fs", random_bytes(4096)); }, "", true, false},
        // The driver reads the source up to the first NUL: here a valid, empty main.
        {"nul_bytes_inside",
         [] { write_file("shader.fs", std::string("void main(){}\0\0garbage\0", 24)); }, "", false,
         true},
        {"just_under_sixteen_mib",
         [] {
             std::string big;
             while (big.size() < (16u << 20) - 1024) big += "// padding padding padding padding padding\n";
             write_file("shader.fs", big + kGood);
         },
         "", false, true},
        // Far beyond any real source: refused by its size, none of it read.
        {"over_sixteen_mib",
         [] {
             std::string big;
             while (big.size() < (16u << 20)) big += "// padding padding padding padding padding\n";
             write_file("shader.fs", big + kGood);
         },
         "shader.fs: 16777272 bytes (17 MB), more than the 16 MB a shader file may have\n", true,
         false},
        {"only_byte_order_mark", [] { write_file("shader.fs", "\xEF\xBB\xBF"); }, "", true, false},
        {"crlf_line_ends",
         [] { write_file("shader.fs", "void main()\r\n{\r\n gl_FragColor=vec4(1.0);\r\n}\r\n"); },
         "", false, true},
        {"directory", [] { remove("shader.fs"); mkdir("shader.fs", 0755); }, read_failure, true,
         false},
        {"dangling_symlink",
         [] { remove("shader.fs"); ASSERT_EQ(symlink("nowhere.fs", "shader.fs"), 0); }, no_file,
         true, false},
        {"deleted", [] { remove("shader.fs"); }, no_file, true, false},
        {"truncated", [] { truncate("shader.fs", 0); }, "", true, false},
        {"truncated_mid_line", [] { truncate("shader.fs", 20); }, "", true, false},
        {"replaced", [] { write_file("shader.fs", kOtherGood); }, "", false, true},
        // Special files: never waited on, never read as an empty source.
        {"fifo", [] { remove("shader.fs"); ASSERT_EQ(mkfifo("shader.fs", 0644), 0); },
         read_failure, true, false},
        {"character_device",
         [] { remove("shader.fs"); ASSERT_EQ(symlink("/dev/zero", "shader.fs"), 0); },
         read_failure, true, false},
        {"proc_file",
         [] { remove("shader.fs"); ASSERT_EQ(symlink("/proc/self/maps", "shader.fs"), 0); },
         read_failure, true, false},
        {"log_far_past_the_buffer",
         [] {
             std::string source = "void main(){\n";
             for (int i = 0; i < 2000; ++i) source += "x" + std::to_string(i) + " = y;\n";
             write_file("shader.fs", source + "}\n");
         },
         "", true, false},
    };
}

// Starts the workbench on the good shader in a fresh directory, with boxes recorded.
GLFWwindow* start_on_good_shader(ShaderParams& params) {
    enter_temp_dir();
    record_message_boxes();
    write_file("shader.fs", kGood);
    return start_workbench(params);
}

class BadShaderFile : public testing::TestWithParam<BadInput> {};

TEST_P(BadShaderFile, IsReportedTheLoopGoesOnAndAFixBringsTheImageBack) {
    const BadInput& c = GetParam();
    alarm(300);  // a file that blocks the reload fails the test instead of hanging it
    ShaderParams params;
    GLFWwindow* window = start_on_good_shader(params);
    ASSERT_NE(window, nullptr);
    run_frame(window, params);

    c.make();
    testing::internal::CaptureStderr();
    reload_by_key(window, params);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderr_text);
    ASSERT_EQ(g_recorded_boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
        EXPECT_EQ(g_recorded_boxes[0].title, "shader_error");
        EXPECT_EQ(g_recorded_boxes[0].text.rfind("InfoLog:\n", 0), 0u);
        EXPECT_LE(g_recorded_boxes[0].text.size(), 2047u);
    }
    EXPECT_EQ(program_linked(g_program), c.shows_shader);
    for (int i = 0; i < 3; ++i) run_frame(window, params);  // the loop goes on

    // Fixing the file and reloading brings the image back.
    remove("shader.fs");
    rmdir("shader.fs");
    write_file("shader.fs", kGood);
    reload_by_key(window, params);
    EXPECT_TRUE(program_linked(g_program));
    EXPECT_EQ(current_program(), static_cast<GLint>(g_program));
    glRecti(1, 1, -1, -1);
    EXPECT_TRUE(near_colour(read_pixel(900, 500), Rgba{51, 102, 153, 255}));
    stop_workbench();
}

INSTANTIATE_TEST_SUITE_P(Files, BadShaderFile, testing::ValuesIn(bad_inputs()),
                         [](const testing::TestParamInfo<BadInput>& param_info) {
                             return std::string(param_info.param.name);
                         });

// Resident memory of this process in bytes.
long resident_bytes() {
    long pages = 0, resident = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm) {
        if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Live program, shader and texture objects among the names handed out so far.
int live_gl_objects(GLuint highest_name) {
    const auto is_program = gl_entry<PFNGLISPROGRAMPROC>("glIsProgram");
    const auto is_shader = gl_entry<PFNGLISSHADERPROC>("glIsShader");
    int live = 0;
    for (GLuint name = 1; name <= highest_name + 16; ++name)
        live += (is_program(name) ? 1 : 0) + (is_shader(name) ? 1 : 0) + (glIsTexture(name) ? 1 : 0);
    return live;
}

int soak_count(const char* variable, int fallback) {
    const char* value = getenv(variable);
    return value ? atoi(value) : fallback;
}

TEST(Soak, ReloadsAndFramesLeakNeitherMemoryNorGlObjects) {
    const int reloads = soak_count("ORVALIS_SOAK_RELOADS", 2000);
    const int frames = soak_count("ORVALIS_SOAK_FRAMES", 10000);
    ShaderParams params;
    GLFWwindow* window = start_on_good_shader(params);
    ASSERT_NE(window, nullptr);
    glfwSwapInterval(0);

    // The held-R path: a reload in every frame.
    ui_backend_key_callback(window, GLFW_KEY_R, 0, GLFW_PRESS, 0);
    long memory_after_warm_up = 0;
    int objects_after_warm_up = 0;
    for (int i = 0; i < reloads; ++i) {
        run_frame(window, params);
        if (i == 100) {
            memory_after_warm_up = resident_bytes();
            objects_after_warm_up = live_gl_objects(g_program);
        }
    }
    ui_backend_key_callback(window, GLFW_KEY_R, 0, GLFW_RELEASE, 0);
    EXPECT_EQ(live_gl_objects(g_program), objects_after_warm_up);
    const long reloads_growth = resident_bytes() - memory_after_warm_up;

    // Frames with the panel open, its sliders moving. Their warm-up has its own count: a frame
    // whose inputs are the last one's keeps its image (a texture of the window's size) from
    // then on, once.
    for (int i = 0; i < frames; ++i) {
        params.beat = 1 + i % 8;
        params.t_offset = i;
        run_frame(window, params);
        if (i == 100) {
            memory_after_warm_up = resident_bytes();
            objects_after_warm_up = live_gl_objects(g_program);
        }
    }
    EXPECT_EQ(live_gl_objects(g_program), objects_after_warm_up);
    const long frames_growth = resident_bytes() - memory_after_warm_up;
    printf("resident memory: %+.1f MiB over the reloads after warm-up, %+.1f MiB over the frames\n",
           reloads_growth / 1048576.0, frames_growth / 1048576.0);
#if !defined(__SANITIZE_ADDRESS__)
    // Allocator noise is a few pages; a leak of one object per frame or per reload is more.
    // (AddressSanitizer holds freed memory in quarantine, so resident memory tells nothing
    // there; its leak check at exit does the work instead.)
    EXPECT_LT(reloads_growth, 4l << 20);
    EXPECT_LT(frames_growth, 4l << 20);
#endif
    stop_workbench();
}

}  // namespace
