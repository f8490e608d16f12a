// What a sound channel's analysis costs the frame loop, on an offscreen context at 1280 x 720:
// the same Shadertoy image, which reads channel 0 at every pixel (its spectrum row and its
// waveform row, by texelFetch, so that the picture's mipmaps and the sound texture's single
// level cost the same to read), drawn frame after frame (draw_headless_frame, a glFinish each), once with a
// ten-second tune as channel 0 (each frame's sound texture analysed at the frame's time and
// uploaded: a Blackman window, a 1024-point FFT, the smoothing over the analyses before it)
// and once with a still 512 x 2 picture of the same size as channel 0. Sides take turns, which
// goes first alternating. Printed: the ratio sound / picture (the median of the rounds and
// their range) and each side's cost per frame; then one analysis alone (sound_texture_at), as
// a part of the picture side's frame. Target: at most 1.05.
//
//   bench_sound_analysis [ROUNDS]
#include "bench/bench_timing.h"
#include "app/command_line.h"
#include "app/headless.h"
#include "app/png_file.h"
#include "media/sound_analysis.h"
#include "media/wav_file.h"
#include "platform/offscreen_context.h"
#include "render/channels.h"
#include "render/shader_program.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

static const double kTarget = 1.05;
static const int kFrames = 30;  // a side's turn in a round
static const int kFramesPerSecond = 60;
static const int kRate = 44100;
static const double kTuneSeconds = 10.0;

static const char kShader[] =
    "void mainImage(out vec4 o, in vec2 p) {\n"
    "  vec2 uv = p / iResolution.xy;\n"
    "  int x = int(uv.x * 511.0);\n"
    "  float spectrum = texelFetch(iChannel0, ivec2(x, 0), 0).x;\n"
    "  float wave = texelFetch(iChannel0, ivec2(x, 1), 0).x;\n"
    "  vec3 c = vec3(step(uv.y, spectrum), 1.0 - smoothstep(0.0, 0.01, abs(uv.y - wave)), uv.y);\n"
    "  for (int i = 0; i < 12; ++i) c.xy += 0.01 * sin(c.yx * 3.1 + uv * float(i) + iTime);\n"
    "  o = vec4(c, 1.0);\n"
    "}\n";

// A tune of a few notes with their harmonics, through a beat's envelope.
static bool write_tune(const std::string& path) {
    OutputFile output;
    if (!output_file_open(path, &output, false)) return false;
    WavWriter wav;
    std::string error;
    if (!wav_start(&output, kRate, &wav, &error)) return false;
    const long long frames = static_cast<long long>(kTuneSeconds * kRate);
    std::vector<float> stereo(static_cast<size_t>(frames) * 2);
    for (long long n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double note = 220.0 * std::pow(2.0, static_cast<int>(t * 4) % 8 / 12.0);
        double value = 0;
        for (int h = 1; h <= 4; ++h) value += std::sin(2 * M_PI * note * h * t) / h;
        value *= 0.3 * std::exp(-6.0 * std::fmod(t, 0.25));
        stereo[static_cast<size_t>(n) * 2] = stereo[static_cast<size_t>(n) * 2 + 1] = static_cast<float>(value);
    }
    if (!wav_write(&wav, stereo.data(), frames, &error) || !wav_end(&wav, &error)) return false;
    return output_file_finish(&output);
}

// A still picture of the sound texture's size: grey ramps, as a spectrum and a waveform.
static bool write_picture(const std::string& path) {
    OutputFile output;
    if (!open_png_file(path, &output)) return false;
    std::vector<unsigned char> rgb(static_cast<size_t>(kSoundTextureWidth) * kSoundTextureHeight * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i / 3 % 256);
    return write_png_file(&output, rgb.data(), kSoundTextureWidth, kSoundTextureHeight);
}

// Gives channel 0 the file and builds the shader with it.
static bool use_channel(const std::string& path) {
    std::string error;
    if (!give_channel_image(0, path, &error)) {
        fprintf(stderr, "bench_sound_analysis: %s\n", error.c_str());
        return false;
    }
    const ShaderCheck check = check_shader_source("bench.fs", kShader, static_cast<GLint>(sizeof kShader - 1));
    for (const std::string& message : check.messages) fprintf(stderr, "%s\n", message.c_str());
    return check.built;
}

// Draws kFrames frames from frame first; the seconds a frame took, 0 when a frame failed.
static double turn(const CommandLine& line, long long first) {
    const double start = seconds_now();
    for (long long frame = first; frame < first + kFrames; ++frame) {
        if (!draw_headless_frame(line, frame * 1000.0 / kFramesPerSecond, frame, kFramesPerSecond)) return 0;
        glFinish();
    }
    return (seconds_now() - start) / kFrames;
}

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    std::error_code failed;
    const std::string dir = (std::filesystem::temp_directory_path() /
                             ("orvalis-bench-sound-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir, failed);
    const std::string tune = dir + "/tune.wav", picture = dir + "/still.png";
    const bool made = write_tune(tune) && write_picture(picture);
    int status = 1;
    if (!made) {
        fprintf(stderr, "bench_sound_analysis: cannot write the channel files in %s\n", dir.c_str());
    } else if (!offscreen_context_start()) {
        fprintf(stderr, "bench_sound_analysis: no OpenGL context\n");
    } else {
        CommandLine line;
        line.width = 1280;
        line.height = 720;
        OffscreenTarget target;
        std::vector<double> ratios, with_picture, with_sound;
        long long frame = 0;
        bool ok = create_offscreen_target(line.width, line.height, &target);
        for (int r = 0; ok && r < rounds; ++r) {
            // Which side goes first alternates, so that a drift of the machine hits both alike.
            double sides[2] = {0, 0};  // picture, sound
            for (int i = 0; i < 2 && ok; ++i) {
                const int side = (i + r) % 2;
                ok = use_channel(side == 0 ? picture : tune);
                if (ok) turn(line, frame);  // the driver's first draws with the new program
                sides[side] = ok ? turn(line, frame + 2) : 0;
                frame += kFrames + 2;
                ok = ok && sides[side] > 0;
            }
            if (!ok) break;
            with_picture.push_back(sides[0]);
            with_sound.push_back(sides[1]);
            ratios.push_back(sides[1] / sides[0]);
        }
        // One analysis alone, a frame's worth: the part of the ratio that is the analysis's.
        AudioSamples sound;
        std::string error;
        std::vector<double> analyses;
        unsigned char bytes[kSoundTextureWidth * kSoundTextureHeight];
        if (ok && read_audio_file(tune, &sound, &error)) {
            for (int r = 0; r < rounds; ++r) {
                const double start = seconds_now();
                for (int i = 0; i < kFrames; ++i)
                    sound_texture_at(sound, static_cast<double>(frame++) / kFramesPerSecond, bytes);
                analyses.push_back((seconds_now() - start) / kFrames);
            }
        }
        release_channels();
        delete_offscreen_target(&target);
        offscreen_context_stop();
        if (ok && !ratios.empty() && !analyses.empty()) {
            const double ratio = median(ratios);
            printf("sound channel analysis at 1280x720: ratio %.3f (range %.3f .. %.3f, %d rounds), "
                   "%.2f ms a frame with a picture, %.2f ms with the sound; target %.2f: %s\n",
                   ratio, *std::min_element(ratios.begin(), ratios.end()),
                   *std::max_element(ratios.begin(), ratios.end()), rounds, median(with_picture) * 1000,
                   median(with_sound) * 1000, kTarget, ratio <= kTarget ? "ok" : "missed");
            printf("one analysis alone: %.3f ms (%.4f of a frame with the picture)\n",
                   median(analyses) * 1000, median(analyses) / median(with_picture));
            status = 0;
        }
    }
    std::filesystem::remove_all(dir, failed);
    return status;
}
