// Benchmarks of the workbench against a bare reference doing the same GL work with nothing
// around it, measured in the same run and printed as ratios (ours / bare):
//   frame:    a whole workbench frame (events, UI frame, panel, raymarch pass, UI drawing,
//             swap) vs the bare_reference program's frame, each in a process of its own
//   start-up: process start to the first swapped frame, same two processes
//   memory:   peak resident memory of the same two processes
//   reload:   reload_shader_program vs the driver's bare create/compile/link/use/delete
//   pass:     draw_raymarch_pass vs a bare glRecti with the same program
// Swap interval 0 and a glFinish per frame, so the driver's work is measured, not vsync.
// Each figure is the median of several rounds; the spread is the range of the rounds.
//
//   bench_workbench EXAMPLE_SHADER            run everything and print the table
//   bench_workbench child FRAMES              (internal) the workbench side of a round
#include "bench/bench_timing.h"
#include "platform/gl_entry_points.h"
#include "platform/message_box.h"
#include "app/app.h"
#include "platform/tick_counter.h"
#include "render/frame_time.h"
#include "render/raymarch_pass.h"
#include "render/shader_program.h"
#include "source/dialect.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>  // Required for: getrusage()
#include <sys/wait.h>
#include <unistd.h>        // Required for: chdir(), fork(), pipe()

static const int kRounds = 7;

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

// The workbench side of a process round: start-up, one frame, then frames more, reported
// on stdout in the bare reference's protocol.
static int run_child(int frames) {
    set_message_box_handler([](const char*, const char* text) { fprintf(stderr, "%s\n", text); });
    ShaderParams params;
    GLFWwindow* window = start_workbench(params);
    if (!window) return 1;
    glfwSwapInterval(0);
    run_frame(window, params);
    glFinish();
    printf("first\n");
    fflush(stdout);
    const double start = seconds_now();
    for (int i = 0; i < frames; ++i) {
        run_frame(window, params);
        glFinish();
    }
    const double per_frame = (seconds_now() - start) / frames;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    printf("frame %.9f rss %ld\n", per_frame, usage.ru_maxrss);
    stop_workbench();
    return 0;
}

struct ProcessRound {
    double startup;    // seconds from fork to the first swapped frame
    double frame;      // seconds per frame
    double rss_kib;    // peak resident memory
};

// Runs a program in dir and reads its report.
static ProcessRound run_round(const std::vector<std::string>& args, const std::string& dir) {
    int out[2];
    if (pipe(out) != 0) abort();
    const double start = seconds_now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    FILE* report = fdopen(out[0], "r");
    ProcessRound round{0, 0, 0};
    char line[256];
    while (fgets(line, sizeof line, report)) {
        if (strncmp(line, "first", 5) == 0) round.startup = seconds_now() - start;
        sscanf(line, "frame %lf rss %lf", &round.frame, &round.rss_kib);
    }
    fclose(report);
    waitpid(pid, nullptr, 0);
    return round;
}

static Figure summarise(std::vector<double> ratios) {
    std::sort(ratios.begin(), ratios.end());
    return Figure{ratios[ratios.size() / 2], ratios.front(), ratios.back()};
}

// Process rounds of ours against the bare reference on one shader: frame, start-up, memory.
static void bench_processes(const char* self, const char* label, const std::string& source,
                            int frames, double frame_target, bool all_figures) {
    char dir[] = "/tmp/orvalis-bench-proc-XXXXXX";
    if (!mkdtemp(dir)) abort();
    const std::string shader = std::string(dir) + "/shader.fs";
    std::ofstream(shader, std::ios::binary) << source;
    const std::string frame_count = std::to_string(frames);
    std::vector<double> frame_ratios, startup_ratios, memory_ratios;
    for (int round = 0; round < kRounds; ++round) {
        const ProcessRound bare = run_round({BARE_REFERENCE, shader, frame_count}, dir);
        const ProcessRound ours = run_round({self, "child", frame_count}, dir);
        if (bare.frame <= 0 || ours.frame <= 0) {
            fprintf(stderr, "bench: a round did not report\n");
            return;
        }
        frame_ratios.push_back(ours.frame / bare.frame);
        startup_ratios.push_back(ours.startup / bare.startup);
        memory_ratios.push_back(ours.rss_kib / bare.rss_kib);
    }
    print_figure((std::string("frame, ") + label).c_str(), summarise(frame_ratios), frame_target);
    if (!all_figures) return;
    print_figure((std::string("start-up, ") + label).c_str(), summarise(startup_ratios), 1.30);
    print_figure((std::string("peak memory, ") + label).c_str(), summarise(memory_ratios), 1.15);
}

int main(int argc, char** argv) {
    if (argc > 2 && strcmp(argv[1], "child") == 0) return run_child(atoi(argv[2]));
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

    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 1;
    self[length] = '\0';
    bench_processes(self, "trivial shader", kTrivialShader, 300, 1.10, false);
    bench_processes(self, "example shader", example_source, 40, 1.02, true);
    return 0;
}
