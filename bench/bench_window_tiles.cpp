// A heavy shader in the window: the bundled heavy scene (examples/heavy_scene.fs, a ray
// marcher) in a 1280 x 720 window at scale 2, a Seascape's cost on a software rasteriser,
// time running. First the image drawn whole every frame, as the window always drew it (the
// reference: images a second, and each image's draw alone); then the workbench's frame loop (run_frame, swap interval 0) as a user
// has it, which takes to drawing it in tiles after a few slow frames. Measured there: the
// window's frame times (the UI's rate), the images finished a second (the shader's own
// rate) and the draw time of each image's tiles added up. Printed, with targets: the UI's
// median and 95th-percentile frame time (under 50 ms), the shader's rate in tiles against
// drawing it whole (at least 0.90) and the tiles' draw time against one whole draw (at most
// 1.10).
//
//   bench_window_tiles [SECONDS]   (on an X server: scripts/with-x-server)
#include "bench/bench_timing.h"
#include "app/app.h"
#include "platform/message_box.h"
#include "render/kept_image.h"
#include "render/window_image.h"

#include <GLFW/glfw3.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

static const double kFrameTarget = 0.050;
static const double kRateTarget = 0.90;
static const double kCostTarget = 1.10;
static const int kWholeDraws = 8;  // before the tiles and again after: the machine's drift is in both
static const float kScale = 2.0f;

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(2.0, atof(argv[1])) : 20.0;
    std::ifstream scene(ORVALIS_SOURCE_DIR "/examples/heavy_scene.fs");
    std::stringstream text;
    text << scene.rdbuf();
    if (text.str().empty()) {
        fprintf(stderr, "bench_window_tiles: examples/heavy_scene.fs cannot be read\n");
        return 1;
    }
    std::error_code failed;
    const std::string dir = (std::filesystem::temp_directory_path() /
                             ("orvalis-bench-tiles-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir, failed);
    std::ofstream(dir + "/shader.fs") << text.str();
    if (chdir(dir.c_str()) != 0) return 1;
    set_message_box_handler([](const char*, const char* message) { fprintf(stderr, "%s\n", message); });
    ShaderParams params;
    GLFWwindow* window = start_workbench(params);
    if (!window) return 1;
    glfwSwapInterval(0);

    // Drawn at twice the window's pixels each way (the scene reads its size): four times the
    // cost of the window's own size, a Seascape's on a software rasteriser.
    g_window_scale = kScale;
    // The reference: the image drawn whole every frame, as the window always drew it; each
    // image's draw is measured (finished) apart from the frame.
    std::vector<double> whole, draws;
    const auto draw_whole = [&]() {
        set_window_bands(BandsWhen::never);
        for (int i = 0; i < 2; ++i) run_frame(window, params);
        for (int i = 0; i < kWholeDraws; ++i) {
            const double start = seconds_now();
            run_frame(window, params);
            glFinish();
            whole.push_back(seconds_now() - start);
            draws.push_back(window_image_draw_seconds());
        }
    };
    draw_whole();
    set_window_bands(BandsWhen::heavy);

    // The frame loop: a few frames to notice the weight, then measured.
    const double settle_end = seconds_now() + 3.0;
    while (seconds_now() < settle_end) run_frame(window, params);
    const bool in_tiles = window_in_bands();
    std::vector<double> frames, costs;
    const long long first_image = g_image_draws;
    const double start = seconds_now();
    double last = start;
    while (last - start < seconds) {
        run_frame(window, params);
        const double now = seconds_now();
        frames.push_back(now - last);
        last = now;
        if (window_image_draw_seconds() > 0) costs.push_back(window_image_draw_seconds());
    }
    const double rate = static_cast<double>(g_image_draws - first_image) / (last - start);
    draw_whole();
    const double whole_frame = median(whole);
    const double whole_draw = median(draws);
    stop_workbench();
    std::filesystem::remove_all(dir, failed);

    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    const double median_frame = median(frames);
    const double p95 = sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
    const double rate_ratio = rate * whole_frame;
    const double cost_ratio = costs.empty() ? 0.0 : median(costs) / whole_draw;
    printf("heavy shader in the window (scale 2): drawn whole every frame %.1f ms a frame (%.2f images/s), "
           "a draw alone %.1f ms; in tiles: %s\n",
           whole_frame * 1000, 1.0 / whole_frame, whole_draw * 1000, in_tiles ? "yes" : "no (never slow enough)");
    printf("UI frame time median %.1f ms, 95th percentile %.1f ms (%zu frames); target under %.0f ms: %s\n",
           median_frame * 1000, p95 * 1000, frames.size(), kFrameTarget * 1000,
           p95 < kFrameTarget ? "ok" : "missed");
    printf("shader's rate in tiles %.2f images/s, against whole %.3f; target at least %.2f: %s\n", rate,
           rate_ratio, kRateTarget, rate_ratio >= kRateTarget ? "ok" : "missed");
    printf("tiles' draw time a image against one whole draw %.3f; target at most %.2f: %s\n", cost_ratio,
           kCostTarget, cost_ratio > 0 && cost_ratio <= kCostTarget ? "ok" : "missed");
    return 0;
}
