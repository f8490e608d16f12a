// Benchmarks of the workbench's GL work against a bare reference doing the same GL work
// with no workbench code around it, measured in the same run and printed as ratios.
//   reload:  reload_shader_program   vs  bare create/compile/link/use/delete
//   pass:    draw_raymarch_pass      vs  bare glRecti with the same program
// Each figure is the median of several rounds; the spread is the range of the rounds.
#include "platform/gl_entry_points.h"
#include "platform/message_box.h"
#include "platform/tick_counter.h"
#include "workbench/raymarch_pass.h"
#include "workbench/shader_program.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>  // Required for: chdir()

static const int kRounds = 7;

static double seconds_now() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// Seconds per call of body over iterations calls, each finished with glFinish.
static double time_per_call(int iterations, const std::function<void()>& body) {
    const double start = seconds_now();
    for (int i = 0; i < iterations; ++i) {
        body();
        glFinish();
    }
    return (seconds_now() - start) / iterations;
}

struct Figure {
    double median;
    double low;
    double high;
};

// Ratio of ours to bare per round (interleaved, so drift hits both alike).
static Figure compare(int iterations, const std::function<void()>& ours,
                      const std::function<void()>& bare) {
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        const double bare_time = time_per_call(iterations, bare);
        const double our_time = time_per_call(iterations, ours);
        ratios.push_back(our_time / bare_time);
    }
    std::sort(ratios.begin(), ratios.end());
    return Figure{ratios[ratios.size() / 2], ratios.front(), ratios.back()};
}

static void print_figure(const char* name, Figure f, double target) {
    printf("%-28s %6.3f x  (rounds %.3f .. %.3f)  target %.2f x  %s\n", name, f.median, f.low,
           f.high, target, f.median <= target ? "ok" : "MISSED");
}

static std::string read_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The driver's bare build of the same sources, as the builder does it, with nothing else.
static GLuint bare_build(const std::string& fragment_source, GLuint old_program) {
    static const auto use_program = gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram");
    static const auto delete_program = gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
    static const auto create_program = gl_entry<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    static const auto create_shader = gl_entry<PFNGLCREATESHADERPROC>("glCreateShader");
    static const auto shader_source = gl_entry<PFNGLSHADERSOURCEPROC>("glShaderSource");
    static const auto compile = gl_entry<PFNGLCOMPILESHADERPROC>("glCompileShader");
    static const auto attach = gl_entry<PFNGLATTACHSHADERPROC>("glAttachShader");
    static const auto link = gl_entry<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    static const auto delete_shader = gl_entry<PFNGLDELETESHADERPROC>("glDeleteShader");
    use_program(0);
    delete_program(old_program);
    const GLuint program = create_program();
    const GLuint vs = create_shader(GL_VERTEX_SHADER);
    shader_source(vs, 1, &kVertexShaderSource, nullptr);
    compile(vs);
    attach(program, vs);
    const GLuint fs = create_shader(GL_FRAGMENT_SHADER);
    const GLchar* source = fragment_source.c_str();
    const GLint length = static_cast<GLint>(fragment_source.size());
    shader_source(fs, 1, &source, &length);
    compile(fs);
    attach(program, fs);
    link(program);
    use_program(program);
    delete_shader(vs);
    delete_shader(fs);
    return program;
}

static const char kTrivialShader[] =
    "uniform float t;void main(){gl_FragColor=vec4(fract(t*0.001),0.5,0.5,1.0);}";

static void bench_shader(const char* label, const std::string& source) {
    std::ofstream("shader.fs", std::ios::binary) << source;
    ShaderParams params;
    build_shader_program();

    GLuint bare_program = 0;
    std::string reload_name = std::string("reload, ") + label;
    print_figure(reload_name.c_str(),
                 compare(10, reload_shader_program,
                         [&] { bare_program = bare_build(source, bare_program); }),
                 1.05);
    gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(bare_program);

    reload_shader_program();
    std::string pass_name = std::string("raymarch pass, ") + label;
    print_figure(pass_name.c_str(),
                 compare(20, [&] { draw_raymarch_pass(params); },
                         [] { glRecti(1, 1, -1, -1); }),
                 1.02);
}

int main(int argc, char** argv) {
    const char* example = argc > 1 ? argv[1] : "examples/shader.fs";
    const std::string example_source = read_text(example);
    if (example_source.empty()) {
        fprintf(stderr, "bench: cannot read %s\n", example);
        return 1;
    }
    char dir[] = "/tmp/orvalis-bench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    set_message_box_handler([](const char*, const char* text) {
        fprintf(stderr, "bench: shader error: %s\n", text);
    });
    // Every build compiles for real, as an edited shader does, not from the driver's cache.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    if (!glfwInit()) return 1;
    GLFWwindow* window = glfwCreateWindow(1280, 720, "orvalis bench", nullptr, nullptr);
    if (!window) return 1;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    start_tick = static_cast<int32_t>(get_tick_count());

    printf("ours against the bare reference, median of %d rounds\n", kRounds);
    bench_shader("trivial shader", kTrivialShader);
    bench_shader("example shader", example_source);
    glfwTerminate();
    return 0;
}
