// Renders in parts against the same render drawn whole, each in a process of its own:
//   parts:   orvalis --render --tile-size 256 at 1280x720   vs  orvalis --render (whole)
//   samples: orvalis --render --samples 4 at 1280x720       vs  orvalis --render (4 is the
//            ideal: four draws)
// as ratios of wall time (median and range of the rounds), then the peak resident memory of
// a 20000 x 20000 render (drawn in parts, written band by band) against a 1280 x 720 one.
//
//   bench_parts ORVALIS_BINARY SHADER [ROUNDS]
#include "bench/bench_timing.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

// Runs the command; its wall time, or -1 when it failed, and its peak memory.
static QuietRun run(const std::vector<std::string>& command) {
    QuietRun quiet = run_quietly(command);
    if (quiet.status != 0) quiet.seconds = -1;
    return quiet;
}

static void print_ratio(const char* label, std::vector<double> ratios) {
    std::sort(ratios.begin(), ratios.end());
    printf("  %-34s %6.3f   %6.3f .. %6.3f\n", label, ratios[ratios.size() / 2], ratios.front(),
           ratios.back());
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: bench_parts ORVALIS_BINARY SHADER [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 3 ? atoi(argv[3]) : 5;
    char orvalis[PATH_MAX], shader[PATH_MAX];
    if (!realpath(argv[1], orvalis) || !realpath(argv[2], shader)) return 2;
    const char* tmpdir = getenv("TMPDIR");
    std::string dir = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/orvalis-bench-XXXXXX";
    if (!mkdtemp(&dir[0]) || chdir(dir.c_str()) != 0) return 1;

    std::vector<double> parts, samples;
    for (int i = 0; i < rounds; ++i) {
        const QuietRun whole = run({orvalis, "--render", "out.png", shader});
        const QuietRun in_parts = run({orvalis, "--render", "out.png", "--tile-size", "256", shader});
        const QuietRun sampled = run({orvalis, "--render", "out.png", "--samples", "4", shader});
        if (whole.seconds <= 0 || in_parts.seconds <= 0 || sampled.seconds <= 0) {
            fprintf(stderr, "bench_parts: a render failed\n");
            return 1;
        }
        parts.push_back(in_parts.seconds / whole.seconds);
        samples.push_back(sampled.seconds / whole.seconds);
    }
    printf("renders of 1280x720 in parts against whole, %d rounds:\n", rounds);
    printf("  %-34s %6s   %s\n", "figure", "median", "range");
    print_ratio("parts of 256 / whole (<=1.10)", parts);
    print_ratio("4 samples / whole (4 ideal)", samples);

    // A trivial shader, so the figure is the render's own memory, not the shader's time.
    FILE* trivial = fopen("trivial.fs", "w");
    if (!trivial) return 1;
    fputs("void mainImage(out vec4 c, in vec2 p) { c = vec4(p / iResolution.xy, 0.5, 1.0); }\n", trivial);
    fclose(trivial);
    const QuietRun small = run({orvalis, "--render", "out.png", "trivial.fs"});
    const QuietRun huge = run({orvalis, "--render", "out.png", "--size", "20000x20000", "trivial.fs"});
    if (small.seconds <= 0 || huge.seconds <= 0) {
        fprintf(stderr, "bench_parts: a large render failed\n");
        return 1;
    }
    printf("peak resident memory:\n");
    printf("  %-34s %7.0f MB\n", "1280x720", small.peak_mb);
    printf("  %-34s %7.0f MB (< 1024), %.1f s\n", "20000x20000 in parts", huge.peak_mb, huge.seconds);
    remove("out.png");
    remove("trivial.fs");
    if (chdir("/") == 0) rmdir(dir.c_str());
    return 0;
}
