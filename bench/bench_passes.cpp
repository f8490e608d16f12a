// Passes against a bare loop, on an offscreen context at 1280 x 720: a Shadertoy export with
// four buffers (A reads itself, B reads A, C reads B, D reads C) and an image reading D.
//   ours: draw_passes, every pass with its uniforms, inputs and sampler objects
//   bare: the same programs drawn with glRecti into float framebuffers of the same size,
//         each with its input texture bound, nothing else
// Printed as the ratio ours / bare (the median of the rounds and their range), the cost per
// pass, and the buffers' texture memory for this set and for four buffers that read no
// buffer of their own. Last, a frame with 50 of the shader's own uniforms (each with its
// control) against the same shader with constants in their place.
//
//   bench_passes [ROUNDS]
#include "bench/bench_timing.h"
#include "app/headless.h"
#include "platform/gl_entry_points.h"
#include "platform/offscreen_context.h"
#include "render/buffers.h"
#include "render/passes.h"
#include "render/raymarch_pass.h"
#include "render/shader_program.h"
#include "source/dialect.h"
#include "source/program_build.h"
#include "source/shader_loader.h"

#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static const int kWidth = 1280, kHeight = 720;
static const int kFrames = 6;

// A buffer pass with some work per pixel, reading its channel 0.
static std::string pass_code(const char* name) {
    return std::string("// ") + name +
           "\nvoid mainImage(out vec4 o, in vec2 p) {\n"
           "  vec2 uv = p / iResolution.xy; vec4 c = texture(iChannel0, uv);\n"
           "  for (int i = 0; i < 24; ++i) c.xy += 0.01 * sin(c.yx * 3.1 + uv * float(i) + iTime);\n"
           "  o = c * 0.99 + vec4(0.01);\n}\n";
}

static std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out + "\"";
}

static std::string input(int id) {
    return "{\"channel\": 0, \"ctype\": \"buffer\", \"id\": " + std::to_string(id) +
           ", \"sampler\": {\"filter\": \"linear\", \"wrap\": \"clamp\", \"vflip\": \"true\"}}";
}

// The export: A reads A (when self_read), B reads A, C reads B, D reads C, the image reads D.
static std::string export_json(bool self_read) {
    const char* names[] = {"Buffer A", "Buffer B", "Buffer C", "Buffer D"};
    std::string json = "{\"Shader\": {\"renderpass\": [";
    for (int b = 0; b < 4; ++b) {
        const int reads = b == 0 ? (self_read ? 257 : 0) : 256 + b;
        json += std::string(b ? "," : "") + "{\"type\": \"buffer\", \"name\": \"" + names[b] +
                "\", \"code\": " + quoted(pass_code(names[b])) + ", \"inputs\": [" +
                (reads ? input(reads) : "") + "], \"outputs\": [{\"id\": " +
                std::to_string(257 + b) + ", \"channel\": 0}]}";
    }
    json += ",{\"type\": \"image\", \"name\": \"Image\", \"code\": " + quoted(pass_code("Image")) +
            ", \"inputs\": [" + input(260) + "], \"outputs\": []}";
    return json + "]}}";
}

// The bare loop's float framebuffer.
struct Target {
    GLuint texture = 0, framebuffer = 0;
};
static Target float_target() {
    Target target;
    glGenTextures(1, &target.texture);
    glBindTexture(GL_TEXTURE_2D, target.texture);
    gl_entry<PFNGLTEXSTORAGE2DPROC>("glTexStorage2D")(GL_TEXTURE_2D, 1, GL_RGBA32F, kWidth, kHeight);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_entry<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers")(1, &target.framebuffer);
    gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer")(GL_FRAMEBUFFER, target.framebuffer);
    gl_entry<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D")(
        GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
    return target;
}

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? atoi(argv[1]) : 7;
    if (!offscreen_context_start()) {
        fprintf(stderr, "bench_passes: no OpenGL context\n");
        return 1;
    }
    OffscreenTarget screen;
    if (!create_offscreen_target(kWidth, kHeight, &screen)) return 1;
    const std::string json = export_json(true);
    ShaderSet set;
    std::string error;
    if (!load_shader_set("bench.json", json, {}, &set, &error)) {
        fprintf(stderr, "bench_passes: %s\n", error.c_str());
        return 1;
    }
    const ShaderCheck check = check_shader_source("bench.json", json.c_str(),
                                                  static_cast<GLint>(json.size()));
    if (!check.built) {
        for (const std::string& line : check.messages) fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
    // The bare loop's programs: the same prepared sources, built the same way.
    std::vector<GLuint> programs;
    for (const PassSource& pass : set.passes) {
        const PreparedShader prepared = prepare_shader(pass.source.text, pass.options);
        programs.push_back(compile_and_link(prepared, pass.source.text.c_str(),
                                            static_cast<GLint>(pass.source.text.size())).program);
    }
    std::vector<Target> targets;
    for (int b = 0; b < 4; ++b) targets.push_back(float_target());
    const auto bind_framebuffer = gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    const auto use_program = gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram");

    FrameInputs inputs;
    inputs.width = inputs.resolution[0] = kWidth;
    inputs.height = inputs.resolution[1] = kHeight;
    const ShaderParams params;
    auto ours = [&] {
        for (int f = 0; f < kFrames; ++f) {
            inputs.frame = f;
            draw_passes(params, inputs, true);
        }
        glFinish();
    };
    auto bare = [&] {
        for (int f = 0; f < kFrames; ++f) {
            for (size_t p = 0; p < programs.size(); ++p) {
                const bool image = p == programs.size() - 1;
                bind_framebuffer(GL_FRAMEBUFFER, image ? screen.framebuffer : targets[p].framebuffer);
                glViewport(0, 0, kWidth, kHeight);
                use_program(programs[p]);
                glBindTexture(GL_TEXTURE_2D, targets[p == 0 ? 3 : p - 1].texture);
                glRecti(1, 1, -1, -1);
            }
        }
        glFinish();
    };
    ours();  // the first frames make the buffers and warm the driver
    bare();
    std::vector<double> ratios;
    double bare_total = 0.0;
    for (int round = 0; round < rounds; ++round) {
        double start = seconds_now();
        ours();
        const double ours_time = seconds_now() - start;
        start = seconds_now();
        bare();
        const double bare_time = seconds_now() - start;
        bare_total += bare_time;
        ratios.push_back(ours_time / bare_time);
    }
    std::sort(ratios.begin(), ratios.end());
    printf("passes (4 buffers and the image, %dx%d, %d frames a round, %d rounds):\n", kWidth,
           kHeight, kFrames, rounds);
    printf("  %-22s %6.3f   %6.3f .. %6.3f\n", "draw, ours / bare", ratios[ratios.size() / 2],
           ratios.front(), ratios.back());
    printf("  bare cost per pass     %.2f ms\n",
           bare_total / rounds / kFrames / static_cast<double>(programs.size()) * 1000.0);
    printf("  buffer memory          %.1f MB (A reads itself: two textures)\n",
           static_cast<double>(buffer_memory_bytes()) / 1e6);
    // The same set with no buffer reading itself.
    const std::string plain = export_json(false);
    const ShaderCheck second = check_shader_source("bench.json", plain.c_str(),
                                                   static_cast<GLint>(plain.size()));
    if (second.built) {
        draw_passes(params, inputs, true);
        printf("  buffer memory          %.1f MB (four buffers, none reading itself)\n",
               static_cast<double>(buffer_memory_bytes()) / 1e6);
    }

    // The shader's own uniforms: 50 of them, set every frame, against the same shader with
    // constants in their place, at a small size so that the setting shows.
    const int kSmall = 64;
    auto own_shader = [](bool uniforms) {
        std::string text;
        for (int i = 0; i < 50; ++i)
            text += (uniforms ? "uniform float u" : "const float u") + std::to_string(i) +
                    (uniforms ? ";\n" : " = 0.0;\n");
        text += "void main() { float s = 0.0;\n";
        for (int i = 0; i < 50; ++i) text += "  s += u" + std::to_string(i) + ";\n";
        return text + "  gl_FragColor = vec4(s); }\n";
    };
    auto frames_of = [&](const std::string& text) {
        const ShaderCheck built = check_shader_source("own.fs", text.c_str(), static_cast<GLint>(text.size()));
        if (!built.built) return -1.0;
        FrameInputs small;
        small.width = small.resolution[0] = kSmall;
        small.height = small.resolution[1] = kSmall;
        glViewport(0, 0, kSmall, kSmall);
        const double start = seconds_now();
        for (int f = 0; f < 2000; ++f) draw_frame(params, small, true);
        glFinish();
        return seconds_now() - start;
    };
    // The bare way to set them: the program's locations and one entry point, found once.
    auto bare_frames = [&](const std::string& text) {
        check_shader_source("own.fs", text.c_str(), static_cast<GLint>(text.size()));
        const auto location = gl_entry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
        const auto uniform1f = gl_entry<PFNGLUNIFORM1FPROC>("glUniform1f");
        std::vector<GLint> locations;
        for (int i = 0; i < 50; ++i) locations.push_back(location(g_program, ("u" + std::to_string(i)).c_str()));
        glViewport(0, 0, kSmall, kSmall);
        const double start = seconds_now();
        for (int f = 0; f < 2000; ++f) {
            for (GLint at : locations) uniform1f(at, 0.0f);
            glRecti(1, 1, -1, -1);
        }
        glFinish();
        return seconds_now() - start;
    };
    std::vector<double> own_ratios, bare_ratios;
    double none_total = 0.0, own_total = 0.0;
    for (int round = 0; round < rounds; ++round) {
        const double own = frames_of(own_shader(true)), none = frames_of(own_shader(false));
        own_total += own;
        none_total += none;
        own_ratios.push_back(own / none);
        bare_ratios.push_back(own / bare_frames(own_shader(true)));
    }
    std::sort(own_ratios.begin(), own_ratios.end());
    std::sort(bare_ratios.begin(), bare_ratios.end());
    printf("own uniforms (%dx%d, 2000 frames a round):\n", kSmall, kSmall);
    printf("  %-22s %6.3f   %6.3f .. %6.3f   (%.1f us a frame against %.1f us)\n",
           "50 controls / none", own_ratios[own_ratios.size() / 2], own_ratios.front(),
           own_ratios.back(), own_total / rounds / 2000 * 1e6, none_total / rounds / 2000 * 1e6);
    printf("  %-22s %6.3f   %6.3f .. %6.3f\n", "50 controls / bare", bare_ratios[bare_ratios.size() / 2],
           bare_ratios.front(), bare_ratios.back());
    return 0;
}
