// What a shader that reads nothing changing costs the window: the workbench's frame loop
// (run_frame, swap interval 0, a glFinish a frame, time running) on a trivial still shader,
// on one far heavier to draw (a loop of a few hundred steps per pixel) that reads nothing
// changing either, and on the same heavy shader reading the time (drawn every frame: the
// cost the kept image saves). Each side runs in a process of its own, which reports the CPU
// time (user and system, every thread of the driver's included) per frame. Sides take
// turns, which goes first alternating. Printed: the ratio heavy still / trivial still
// (median of the rounds and range; target at most 1.05, "no more than the trivial one" within
// noise), each side's CPU milliseconds per frame, the heavy shader's drawn every frame for
// scale.
//
//   bench_kept_image [ROUNDS]   (on an X server: scripts/with-x-server)
#include "bench/bench_timing.h"
#include "app/app.h"
#include "platform/message_box.h"

#include <GLFW/glfw3.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

static const double kTarget = 1.05;
static const int kFrames = 150;       // a still side's frames measured, after a few to settle
static const int kDrawnFrames = 4;    // the heavy shader's drawn every frame
static const char kTrivial[] =
    "uniform vec2 resolution;\n"
    "void main() { gl_FragColor = vec4(gl_FragCoord.xy / resolution, 0.5, 1.0); }\n";

// About a hundred times the trivial shader's cost to draw on a software rasteriser.
static const char kHeavyBody[] =
    "  vec2 p = gl_FragCoord.xy / resolution;\n"
    "  vec3 c = vec3(p, 0.5);\n"
    "  for (int i = 0; i < 300; ++i) c = abs(sin(c.yzx * 1.7 + vec3(p, SHIFT)));\n"
    "  gl_FragColor = vec4(c, 1.0);\n"
    "}\n";

static std::string heavy(bool reads_time) {
    std::string body = kHeavyBody;
    body.replace(body.find("SHIFT"), 5, reads_time ? "t * 0.001" : "0.3");
    return std::string("uniform vec2 resolution;\n") + (reads_time ? "uniform float t;\n" : "") +
           "void main() {\n" + body;
}

// In a child process: the workbench on shader.fs of the current folder; writes its CPU
// seconds per frame to fd.
static void run_child(int fd, int frames) {
    set_message_box_handler([](const char*, const char* text) { fprintf(stderr, "%s\n", text); });
    ShaderParams params;
    GLFWwindow* window = start_workbench(params);
    if (!window) _exit(1);
    glfwSwapInterval(0);
    for (int i = 0; i < 3; ++i) run_frame(window, params);
    glFinish();
    const double start = cpu_seconds();
    for (int i = 0; i < frames; ++i) {
        run_frame(window, params);
        glFinish();
    }
    const double per_frame = (cpu_seconds() - start) / frames;
    stop_workbench();
    if (write(fd, &per_frame, sizeof per_frame) != sizeof per_frame) _exit(1);
    _exit(0);
}

// Runs the workbench on source in dir; its CPU seconds per frame, or -1.
static double run_side(const std::string& dir, const std::string& source, int frames) {
    std::ofstream(dir + "/shader.fs") << source;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        if (chdir(dir.c_str()) != 0) _exit(127);
        run_child(pipe_ends[1], frames);
    }
    close(pipe_ends[1]);
    double per_frame = -1;
    if (pid < 0 || read(pipe_ends[0], &per_frame, sizeof per_frame) != sizeof per_frame) per_frame = -1;
    close(pipe_ends[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return per_frame;
}

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::error_code failed;
    const std::string dir = (std::filesystem::temp_directory_path() /
                             ("orvalis-bench-kept-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir, failed);
    const std::string sources[3] = {kTrivial, heavy(false), heavy(true)};
    std::vector<double> ratios, costs[3];
    int status = 0;
    for (int r = 0; r < rounds && status == 0; ++r) {
        double cost[3];
        for (int i = 0; i < 3 && status == 0; ++i) {
            const int side = (i + r) % 3;
            cost[side] = run_side(dir, sources[side], side == 2 ? kDrawnFrames : kFrames);
            if (cost[side] <= 0) {
                fprintf(stderr, "bench_kept_image: the workbench did not run\n");
                status = 1;
            }
        }
        if (status != 0) break;
        for (int side = 0; side < 3; ++side) costs[side].push_back(cost[side]);
        ratios.push_back(cost[1] / cost[0]);
    }
    std::filesystem::remove_all(dir, failed);
    if (status != 0) return status;
    const double ratio = median(ratios);
    printf("kept image, heavy still shader against trivial still shader: CPU ratio %.3f (range %.3f .. "
           "%.3f, %d rounds of %d frames); target %.2f: %s\n",
           ratio, *std::min_element(ratios.begin(), ratios.end()),
           *std::max_element(ratios.begin(), ratios.end()), rounds, kFrames, kTarget,
           ratio <= kTarget ? "ok" : "missed");
    printf("CPU ms a frame: trivial still %.2f, heavy still %.2f, heavy reading the time %.2f\n",
           median(costs[0]) * 1000, median(costs[1]) * 1000, median(costs[2]) * 1000);
    return 0;
}
