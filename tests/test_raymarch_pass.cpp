// The raymarch pass: the nine uniforms reach the fragment shader with the parameter block's
// values, the time counts from the start tick, and the rectangle covers the viewport.
#include "platform/gl_entry_points.h"
#include "platform/tick_counter.h"
#include "tests/test_support.h"
#include "render/kept_image.h"
#include "render/raymarch_pass.h"
#include "render/shader_inputs.h"
#include "render/shader_program.h"
#include "controls/time_keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Nine vertical bands, one per uniform, each showing its uniform scaled into 0..1.
const char kUniformBands[] = R"(
uniform float t; uniform float r; uniform int beat; uniform float step;
uniform vec3 camera_pos; uniform vec3 light; uniform float ganma; uniform float _far;
uniform vec2 resolution;
void main() {
    int band = int(gl_FragCoord.x / 1280.0 * 9.0);
    vec3 c = vec3(0.0);
    if (band == 0) c = vec3(r * 100.0);
    else if (band == 1) c = vec3(float(beat) / 8.0);
    else if (band == 2) c = vec3(step);
    else if (band == 3) c = camera_pos;
    else if (band == 4) c = light * 0.5 + 0.5;
    else if (band == 5) c = vec3(ganma);
    else if (band == 6) c = vec3(_far / 3.0);
    else if (band == 7) c = vec3(resolution / 2000.0, 0.0);
    else c = vec3(t / 1000000.0);
    gl_FragColor = vec4(c, 1.0);
})";

ShaderParams distinctive_params() {
    ShaderParams p;
    p.t_offset = 500000;
    p.r = 0.004f;
    p.beat = 6;
    p.step = 0.25f;
    p.camera_pos[0] = 0.1f;
    p.camera_pos[1] = 0.5f;
    p.camera_pos[2] = 0.9f;
    p.light[0] = -0.6f;
    p.light[1] = 0.2f;
    p.light[2] = 1.0f;
    p.ganma = 0.7f;
    p.far_ = 1.5f;
    return p;
}

int to_byte(float v) { return static_cast<int>(v * 255.0f + 0.5f); }

Rgba band_pixel(int band) { return read_pixel(band * 1280 / 9 + 70, 360); }

float uniform_value(const char* name, int component = 0) {
    float v[4] = {0, 0, 0, 0};
    const GLint location = gl_entry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation")(g_program, name);
    gl_entry<PFNGLGETUNIFORMFVPROC>("glGetUniformfv")(g_program, location, v);
    return v[component];
}

TEST(RaymarchPass, EveryUniformReachesTheShader) {
    open_test_window();
    build_in_temp_dir(kUniformBands);
    draw_raymarch_pass(distinctive_params());

    const Rgba expected[] = {
        {to_byte(0.4f), to_byte(0.4f), to_byte(0.4f), 255},
        {to_byte(0.75f), to_byte(0.75f), to_byte(0.75f), 255},
        {to_byte(0.25f), to_byte(0.25f), to_byte(0.25f), 255},
        {to_byte(0.1f), to_byte(0.5f), to_byte(0.9f), 255},
        {to_byte(0.2f), to_byte(0.6f), to_byte(1.0f), 255},
        {to_byte(0.7f), to_byte(0.7f), to_byte(0.7f), 255},
        {to_byte(0.5f), to_byte(0.5f), to_byte(0.5f), 255},
        {to_byte(0.64f), to_byte(0.36f), 0, 255},
        {to_byte(0.5f), to_byte(0.5f), to_byte(0.5f), 255},  // t = 500000 + a few ms
    };
    for (int band = 0; band < 9; ++band) {
        const Rgba got = band_pixel(band);
        EXPECT_TRUE(near_colour(got, expected[band]))
            << "band " << band << ": " << got.r << "," << got.g << "," << got.b;
    }
}

// "t" lies between the tick counter's readings just before and just after the upload,
// taken from the start tick and shifted by the offset: milliseconds since start-up, not the
// counter's absolute value.
TEST(RaymarchPass, TimeCountsFromStartTickAndFollowsTheOffset) {
    open_test_window();
    build_in_temp_dir(kUniformBands);
    ShaderParams params;
    for (int32_t offset : {0, 100000, 0}) {
        params.t_offset = offset;
        const uint32_t before = shifted_time(get_tick_count(), offset, start_tick);
        draw_raymarch_pass(params);
        const uint32_t after = shifted_time(get_tick_count(), offset, start_tick);
        EXPECT_GE(uniform_value("t"), static_cast<float>(before)) << offset;
        EXPECT_LE(uniform_value("t"), static_cast<float>(after)) << offset;
        EXPECT_GE(before, static_cast<uint32_t>(offset));
    }
}

TEST(RaymarchPass, UniformOfAnotherTypeIsLeftUnsetAndTheRestStillArrive) {
    open_test_window();
    build_in_temp_dir(R"(uniform float beat; uniform float step;
        void main(){ gl_FragColor = vec4(beat / 8.0, step, 0.0, 1.0); })");
    draw_raymarch_pass(distinctive_params());
    EXPECT_EQ(uniform_value("beat"), 0.0f);
    EXPECT_TRUE(near_colour(read_pixel(640, 360), Rgba{0, to_byte(0.25f), 0, 255}));
}

TEST(RaymarchPass, ShaderWithoutUniformsStillCoversTheViewport) {
    open_test_window();
    build_in_temp_dir("void main(){gl_FragColor=vec4(0.0,1.0,0.0,1.0);}");
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_raymarch_pass(ShaderParams{});
    const Rgba green{0, 255, 0, 255};
    for (int corner = 0; corner < 4; ++corner)
        EXPECT_TRUE(near_colour(read_pixel(corner % 2 ? 1279 : 0, corner / 2 ? 719 : 0), green));
}

// The time arithmetic wraps like the 32-bit tick counter it reads.
TEST(ShiftedTime, WrapsAroundIn32Bits) {
    struct Case {
        uint32_t now;
        int32_t offset;
        int32_t start;
        uint32_t expected;
    } cases[] = {
        {1000, 0, 1000, 0},
        {1500, 0, 1000, 500},
        {1500, 100000, 1000, 100500},
        {5, 0, -11, 16},                       // counter wrapped since start-up
        {0x80000010u, 0, INT32_MIN, 0x10},     // start tick above 2^31 reads negative
        {0x7FFFFFFFu, 1, 0, 0x80000000u},      // result above INT32_MAX stays positive
        {100, 0, 200, 0xFFFFFF9Cu},            // a start tick after "now" wraps, never negative
    };
    for (const Case& c : cases)
        EXPECT_EQ(shifted_time(c.now, c.offset, c.start), c.expected)
            << c.now << " " << c.offset << " " << c.start;
}

// A held time wraps as the running one does: with a negative shift it is the value the
// shader would get running (and that --time takes), never a negative one.
TEST(HeldTime, WrapsAsTheRunningTimeDoes) {
    start_tick = static_cast<int32_t>(get_tick_count());
    ShaderParams params;
    params.t_offset = -875110;
    const double running = shader_time_ms(params);
    hold_time(true);
    const double held = shader_time_ms(params);
    EXPECT_GE(held, 0.0);
    EXPECT_LT(held, 4294967296.0);
    EXPECT_NEAR(held, running, 1000.0);
    step_held_time(-1000.0);  // stepping back below start-up stops at 0, shifted the same
    EXPECT_NEAR(shader_time_ms(params), 4294967296.0 - 875110.0, 1e-6);
    hold_time(false);
    EXPECT_NEAR(shader_time_ms(params), 4294967296.0 - 875110.0, 1000.0);
}

// A shader with a buffer that counts its frames: while time is held no pass advances, and a
// step moves every pass one frame; the mouse reaches the buffer pass too.
TEST(HeldTime, NoPassAdvancesWhileHeldAndAStepAdvancesEvery) {
    open_test_window(64, 64);
    enter_temp_dir();
    record_message_boxes();
    write_file("count.glsl",
               "#iChannel0 \"self\"\nvoid main() {\n"
               "  vec4 last = texelFetch(iChannel0, ivec2(gl_FragCoord.xy), 0);\n"
               "  gl_FragColor = vec4(last.x + 1.0, iMouse.x, 0.0, 1.0);\n}\n");
    write_file("shader.fs", "#iChannel0 \"file://count.glsl\"\nvoid main() {\n"
                            "  vec4 c = texelFetch(iChannel0, ivec2(gl_FragCoord.xy), 0);\n"
                            "  gl_FragColor = vec4(c.x / 255.0, c.y / 255.0, 0.0, 1.0);\n}\n");
    build_shader_program();
    ASSERT_TRUE(g_recorded_boxes.empty()) << g_recorded_boxes[0].text;
    start_tick = static_cast<int32_t>(get_tick_count());
    g_frame_inputs.width = g_frame_inputs.height = 64.0f;
    g_frame_inputs.shadertoy_mouse[0] = 40.0f;
    glViewport(0, 0, 64, 64);
    const ShaderParams params;
    for (int i = 0; i < 3; ++i) draw_raymarch_pass(params);
    EXPECT_EQ(read_pixel(10, 10).r, 3);
    EXPECT_EQ(read_pixel(10, 10).g, 40);
    hold_time(true);
    for (int i = 0; i < 4; ++i) draw_raymarch_pass(params);
    EXPECT_EQ(read_pixel(10, 10).r, 3);
    step_held_time(1000.0 / 60.0);
    draw_raymarch_pass(params);
    draw_raymarch_pass(params);
    EXPECT_EQ(read_pixel(10, 10).r, 4);
    hold_time(false);
}

// Reloading a set of passes (the button, R) and switching between a set and a single shader
// leave every program drawing and no GL error behind.
TEST(RaymarchPass, ReloadingPassesAndSwitchingFormsKeepsDrawing) {
    open_test_window(64, 64);
    enter_temp_dir();
    record_message_boxes();
    write_file("b.glsl", "void main() { gl_FragColor = vec4(0.2, 0.4, 0.6, 1.0); }\n");
    const std::string set = "#iChannel0 \"file://b.glsl\"\n"
                            "void main() { gl_FragColor = texture(iChannel0, vec2(0.5)); }\n";
    const std::string single = "void main() { gl_FragColor = vec4(0.6, 0.4, 0.2, 1.0); }\n";
    write_file("shader.fs", set);
    build_shader_program();
    g_frame_inputs.width = g_frame_inputs.height = 64.0f;
    glViewport(0, 0, 64, 64);
    for (int round = 0; round < 6; ++round) {
        if (round == 3) write_file("shader.fs", single);
        if (round == 5) write_file("shader.fs", set);
        reload_shader_program();
        draw_raymarch_pass(ShaderParams{});
        const bool single_now = round == 3 || round == 4;
        EXPECT_TRUE(near_colour(read_pixel(5, 5), single_now ? Rgba{153, 102, 51, 255}
                                                             : Rgba{51, 102, 153, 255}))
            << "round " << round;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "round " << round;
    }
    EXPECT_TRUE(g_recorded_boxes.empty());
}

// A shader whose inputs stay is drawn twice (the second time into the image kept) and then
// shown again, the same pixels each frame over whatever the window held; a change of what it
// reads draws it again: a value, the size drawn to, a rebuild (whose program GL may give the
// same name).
TEST(KeptImage, IsShownAgainWhileWhatTheShaderReadsStays) {
    open_test_window();
    build_in_temp_dir("uniform float ganma;\n"
               "void main() { gl_FragColor = vec4(gl_FragCoord.x / 1280.0, ganma, gl_FragCoord.y / 720.0, 1.0); }\n");
    ShaderParams params;
    params.ganma = 0.5f;
    const long long before = g_image_draws;
    for (int frame = 0; frame < 5; ++frame) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_raymarch_pass(params);
        EXPECT_TRUE(near_colour(read_pixel(640, 360), Rgba{128, 128, 128, 255})) << frame;
        EXPECT_TRUE(near_colour(read_pixel(0, 0), Rgba{0, 128, 0, 255})) << frame;
        EXPECT_TRUE(near_colour(read_pixel(1279, 719), Rgba{255, 128, 255, 255})) << frame;
    }
    EXPECT_EQ(g_image_draws - before, 2);

    params.ganma = 1.0f;
    draw_raymarch_pass(params);
    EXPECT_TRUE(near_colour(read_pixel(640, 360), Rgba{128, 255, 128, 255}));
    EXPECT_EQ(g_image_draws - before, 3);

    glViewport(0, 0, 640, 360);
    draw_raymarch_pass(params);
    EXPECT_EQ(g_image_draws - before, 4);
    glViewport(0, 0, 1280, 720);
    draw_raymarch_pass(params);
    EXPECT_EQ(g_image_draws - before, 5);

    write_file("shader.fs", "uniform float ganma;\n"
                            "void main() { gl_FragColor = vec4(0.0, ganma, 1.0, 1.0); }\n");
    reload_shader_program();
    ASSERT_TRUE(program_linked(g_program));
    for (int frame = 0; frame < 3; ++frame) {
        draw_raymarch_pass(params);
        EXPECT_TRUE(near_colour(read_pixel(640, 360), Rgba{0, 255, 255, 255})) << frame;
    }
    EXPECT_EQ(g_image_draws - before, 7);
}

// A shader that reads the time, or a texture whose content changes with no uniform changing
// (the keyboard's), is drawn every frame; one that reads a still picture is kept.
TEST(KeptImage, ATimeOrAMovingTextureIsDrawnEveryFrame) {
    struct Case {
        const char* source;
        int draws;  // of 3 frames
    };
    const Case cases[] = {
        {"uniform float t;\n"
         "void main() { gl_FragColor = vec4(fract(t / 1000.0), 1.0, 0.0, 1.0); }\n", 3},
        {"#iKeyboard\n"
         "void mainImage(out vec4 c, in vec2 p) { c = vec4(isKeyPressed(65) ? 1.0 : 0.0, 1.0, 0.0, 1.0); }\n", 3},
        {"uniform sampler2D picture;\n"
         "void main() { gl_FragColor = texture2D(picture, vec2(0.5)) + vec4(0.0, 1.0, 0.0, 1.0); }\n", 2},
    };
    open_test_window();
    for (const Case& c : cases) {
        build_in_temp_dir(c.source);
        const long long before = g_image_draws;
        for (int frame = 0; frame < 3; ++frame) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the next millisecond
            draw_raymarch_pass(ShaderParams{});
            EXPECT_EQ(read_pixel(640, 360).g, 255) << c.source;
        }
        EXPECT_EQ(g_image_draws - before, c.draws) << c.source;
    }
}

}  // namespace
