// The headless modes against a bare program that makes the same context and builds the same
// sources (bare_headless), whole-process wall time, each in a process of its own:
//   check:  orvalis --check shader.fs       vs  bare_headless check shader.fs
//   render: orvalis --render out.png         vs  bare_headless render shader.fs
// Printed as ratios (ours / bare): the median of the rounds and their range. Then captures of
// 60 frames at 640 x 360, in fewer rounds:
//   stream:   orvalis --render - --frames 60  vs  bare_headless frames (draw, read back, write)
//   sequence: orvalis --render s-%04d.png --frames 60  vs  60 processes of orvalis --render
// and the PNG sequence's frames per second. Last, --check on 10,000 errors against 2,500.
//
//   bench_headless ORVALIS_BINARY EXAMPLE_SHADER [ROUNDS]
#include "bench/bench_timing.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

// Runs the command with its output dropped; its wall time in seconds, or -1 when it did not
// end with the expected status.
static double run_timed(const std::vector<std::string>& command, int expected_status = 0) {
    const QuietRun run = run_quietly(command);
    return run.status == expected_status ? run.seconds : -1.0;
}

static void print_ratio(const char* label, std::vector<double> ratios) {
    std::sort(ratios.begin(), ratios.end());
    printf("  %-22s %6.3f   %6.3f .. %6.3f\n", label, ratios[ratios.size() / 2], ratios.front(),
           ratios.back());
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: bench_headless ORVALIS_BINARY EXAMPLE_SHADER [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 3 ? atoi(argv[3]) : 15;
    char orvalis[PATH_MAX], bare[PATH_MAX], self[PATH_MAX] = {0};
    if (!realpath(argv[1], orvalis) || readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 2;
    std::string bare_path = self;
    bare_path = bare_path.substr(0, bare_path.rfind('/')) + "/bare_headless";
    if (!realpath(bare_path.c_str(), bare)) return 2;
    std::stringstream example;
    example << std::ifstream(argv[2], std::ios::binary).rdbuf();

    // Both compile for real: the workbench turns Mesa's shader cache off (a cached shader comes
    // back without its warnings), so the bare program must not be served from it either.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    const char* tmpdir = getenv("TMPDIR");
    std::string dir = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/orvalis-bench-XXXXXX";
    if (!mkdtemp(&dir[0]) || chdir(dir.c_str()) != 0) return 1;
    std::ofstream("shader.fs", std::ios::binary) << example.str();

    std::vector<double> check, render;
    for (int i = 0; i < rounds; ++i) {
        const double bare_check = run_timed({bare, "check", "shader.fs"});
        const double ours_check = run_timed({orvalis, "--check", "shader.fs"});
        const double bare_render = run_timed({bare, "render", "shader.fs"});
        const double ours_render = run_timed({orvalis, "--render", "out.png"});
        if (bare_check <= 0 || ours_check <= 0 || bare_render <= 0 || ours_render <= 0) {
            fprintf(stderr, "bench_headless: a run failed\n");
            return 1;
        }
        check.push_back(ours_check / bare_check);
        render.push_back(ours_render / bare_render);
    }
    printf("headless modes against the bare program, example shader, %d rounds:\n", rounds);
    printf("  %-22s %6s   %s\n", "figure", "median", "range");
    print_ratio("--check, whole process", check);
    print_ratio("--render, whole process", render);

    const int kFrames = 60, kCaptureRounds = 3;
    std::vector<double> stream, per_process, frames_per_second;
    for (int i = 0; i < kCaptureRounds; ++i) {
        const double bare_stream = run_timed({bare, "frames", "shader.fs", std::to_string(kFrames), "640", "360"});
        const double ours_stream = run_timed({orvalis, "--render", "-", "--frames", std::to_string(kFrames), "--size", "640x360"});
        const double sequence = run_timed({orvalis, "--render", "s-%04d.png", "--frames", std::to_string(kFrames), "--size", "640x360"});
        double one_by_one = 0.0;
        for (int frame = 0; frame < kFrames && one_by_one >= 0; ++frame) {
            const double took = run_timed({orvalis, "--render", "one.png", "--time",
                                           std::to_string(frame * 1000.0 / 60.0), "--size", "640x360"});
            one_by_one = took < 0 ? -1.0 : one_by_one + took;
        }
        if (bare_stream <= 0 || ours_stream <= 0 || sequence <= 0 || one_by_one <= 0) {
            fprintf(stderr, "bench_headless: a capture run failed\n");
            return 1;
        }
        stream.push_back(ours_stream / bare_stream);
        per_process.push_back(one_by_one / sequence);
        frames_per_second.push_back(kFrames / sequence);
    }
    printf("captures of %d frames at 640x360, %d rounds:\n", kFrames, kCaptureRounds);
    print_ratio("stream / bare (<=1.10)", stream);
    print_ratio("per-frame processes / sequence (>=4)", per_process);
    print_ratio("PNG sequence frames/s", frames_per_second);
    for (int frame = 0; frame < kFrames; ++frame) {
        char name[32];
        snprintf(name, sizeof name, "s-%04d.png", frame);
        remove(name);
    }

    // A failed build's messages cost in proportion to their number: --check on 10,000 errors
    // against 2,500 (about 4 when linear; 16 when each message rescans the source).
    std::vector<double> long_logs;
    for (int n : {2500, 10000}) {
        std::ofstream source("errors-" + std::to_string(n) + ".fs", std::ios::binary);
        source << "void main(){\n";
        for (int i = 0; i < n; ++i) source << "  float a" << i << " = undeclared_" << i << ";\n";
        source << "  gl_FragColor = vec4(1.0);\n}\n";
    }
    for (int i = 0; i < kCaptureRounds; ++i) {
        const double few = run_timed({orvalis, "--check", "errors-2500.fs"}, 1);
        const double many = run_timed({orvalis, "--check", "errors-10000.fs"}, 1);
        if (few <= 0 || many <= 0) {
            fprintf(stderr, "bench_headless: a long-log run failed\n");
            return 1;
        }
        long_logs.push_back(many / few);
    }
    printf("--check on a failed build, %d rounds:\n", kCaptureRounds);
    print_ratio("10000 / 2500 errors (~4)", long_logs);
    remove("errors-2500.fs");
    remove("errors-10000.fs");
    remove("one.png");
    remove("shader.fs");
    remove("out.png");
    if (chdir("/") == 0) rmdir(dir.c_str());
    return 0;
}
