// What a sound shader costs the frame loop, on an offscreen context at 1280 x 720: the same
// Shadertoy image drawn frame after frame (draw_headless_frame, a glFinish each), once alone
// and once with the sound shader's samples of each frame rendered beside it
// (render_sound_frames, 44100 / 60 = 735 stereo samples a frame, as the window's mixer asks
// for them, read back). The sound is a few detuned oscillators through an envelope, as a
// small Shadertoy tune is. Printed: the ratio with / without (the median of the rounds and
// their range) and the cost per frame of each; then a frame's sound rendered alone, as a
// part of the frame without it. Target: at most 1.05.
//
//   bench_sound_shader [ROUNDS]
#include "bench/bench_timing.h"
#include "app/command_line.h"
#include "app/headless.h"
#include "platform/offscreen_context.h"
#include "render/shader_program.h"
#include "render/sound_shader.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static const double kTarget = 1.05;
static const int kFrames = 30;  // a side's turn in a round
static const int kFramesPerSecond = 60;

static const char kShader[] =
    "void mainImage(out vec4 o, in vec2 p) {\n"
    "  vec2 uv = p / iResolution.xy; vec4 c = vec4(uv, 0.5, 1.0);\n"
    "  for (int i = 0; i < 24; ++i) c.xy += 0.01 * sin(c.yx * 3.1 + uv * float(i) + iTime);\n"
    "  o = c;\n"
    "}\n"
    "vec2 mainSound(int samp, float time) {\n"
    "  float beat = fract(time * 2.0), env = exp(-4.0 * beat);\n"
    "  vec2 s = vec2(0.0);\n"
    "  for (int i = 0; i < 6; ++i) {\n"
    "    float f = 110.0 * float(i + 1) * (1.0 + 0.003 * float(i));\n"
    "    s += vec2(sin(6.2831 * f * time), sin(6.2831 * f * 1.002 * time)) / float(i + 1);\n"
    "  }\n"
    "  return 0.2 * env * s;\n"
    "}\n";

// Draws kFrames frames from frame first, with the sound's samples of each when sound is set;
// the seconds a frame took, 0 when a frame failed.
static double turn(const CommandLine& line, long long first, bool sound, std::vector<float>* stereo) {
    const int samples = 44100 / kFramesPerSecond;
    const double start = seconds_now();
    for (long long frame = first; frame < first + kFrames; ++frame) {
        if (!draw_headless_frame(line, frame * 1000.0 / kFramesPerSecond, frame, kFramesPerSecond)) return 0;
        std::string error;
        if (sound && !render_sound_frames(frame * samples, samples, stereo->data(), &error)) {
            fprintf(stderr, "bench_sound_shader: %s\n", error.c_str());
            return 0;
        }
        glFinish();
    }
    return (seconds_now() - start) / kFrames;
}

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    if (!offscreen_context_start()) {
        fprintf(stderr, "bench_sound_shader: no OpenGL context\n");
        return 1;
    }
    const ShaderCheck check = check_shader_source("bench.fs", kShader, static_cast<GLint>(sizeof kShader - 1));
    if (!check.built || !sound_shader_present()) {
        for (const std::string& message : check.messages) fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    CommandLine line;
    line.width = 1280;
    line.height = 720;
    OffscreenTarget target;
    if (!create_offscreen_target(line.width, line.height, &target)) return 1;
    std::vector<float> stereo(2 * 44100 / kFramesPerSecond);
    turn(line, 0, true, &stereo);  // warm-up: the driver's first draws, the block's texture
    std::vector<double> ratios, alone, with_sound;
    long long frame = kFrames;
    for (int r = 0; r < rounds; ++r) {
        // Which side goes first alternates, so that a drift of the machine hits both alike.
        const bool sound_first = r % 2 == 1;
        const double first = turn(line, frame, sound_first, &stereo);
        const double second = turn(line, frame + kFrames, !sound_first, &stereo);
        frame += 2 * kFrames;
        const double without = sound_first ? second : first, with = sound_first ? first : second;
        if (without <= 0 || with <= 0) return 1;
        alone.push_back(without);
        with_sound.push_back(with);
        ratios.push_back(with / without);
    }
    // The sound's blocks alone, a frame's worth each: the part of the ratio that is the
    // sound's, free of the image's noise.
    std::vector<double> blocks;
    for (int r = 0; r < rounds; ++r) {
        const double start = seconds_now();
        for (int i = 0; i < kFrames; ++i) {
            std::string error;
            if (!render_sound_frames((frame + i) * (44100 / kFramesPerSecond), 44100 / kFramesPerSecond,
                                     stereo.data(), &error))
                return 1;
        }
        frame += kFrames;
        blocks.push_back((seconds_now() - start) / kFrames);
    }
    delete_offscreen_target(&target);
    offscreen_context_stop();
    const double ratio = median(ratios);
    printf("sound shader at 1280x720: ratio %.3f (range %.3f .. %.3f, %d rounds), %.2f ms a frame "
           "without, %.2f ms with; target %.2f: %s\n",
           ratio, *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
           rounds, median(alone) * 1000, median(with_sound) * 1000, kTarget, ratio <= kTarget ? "ok" : "missed");
    printf("a frame's sound alone: %.3f ms (%.4f of a frame without it)\n", median(blocks) * 1000,
           median(blocks) / median(alone));
    return 0;
}
