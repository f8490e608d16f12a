// The window's image drawn apart: the pacing's decisions, an image in tiles equal to one
// draw (and of one moment), the scale for shaders that read their size, and a held image
// refined until its limit.
#include "app/command_line.h"
#include "render/frame_time.h"
#include "render/kept_image.h"
#include "render/passes.h"
#include "render/raymarch_pass.h"
#include "render/shader_program.h"
#include "render/window_image.h"
#include "render/window_pacing.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <vector>

namespace {

// ---- the pacing ------------------------------------------------------------------------

// Whole draws: only kSlowDrawsToBands slow ones in a row bring the bands (or one too long for
// a band), and the first band's estimate comes from the draws; then cheap whole images in a row bring the whole
// draws back, unless the bands were asked for.
TEST(WindowPacing, SlowDrawsInARowBringBandsAndCheapImagesEndThem) {
    WindowPacing pacing;
    note_whole_draw(&pacing, 0.2, 720);
    note_whole_draw(&pacing, 0.2, 720);
    note_whole_draw(&pacing, 0.01, 720);  // a fast one in between: counted again
    note_whole_draw(&pacing, 0.2, 720);
    note_whole_draw(&pacing, 0.2, 720);
    EXPECT_FALSE(pacing.in_bands);
    note_whole_draw(&pacing, 0.36, 720);
    EXPECT_TRUE(pacing.in_bands);
    EXPECT_DOUBLE_EQ(pacing.seconds_per_row, 0.0005);
    for (int i = 0; i < kCheapImagesToWhole - 1; ++i) note_banded_image(&pacing, 0.001);
    note_banded_image(&pacing, 0.2);  // a slow one in between: counted again
    for (int i = 0; i < kCheapImagesToWhole - 1; ++i) note_banded_image(&pacing, 0.001);
    EXPECT_TRUE(pacing.in_bands);
    note_banded_image(&pacing, 0.001);
    EXPECT_FALSE(pacing.in_bands);

    WindowPacing forced;
    forced.in_bands = true;
    forced.when = BandsWhen::always;
    for (int i = 0; i < 10; ++i) note_banded_image(&forced, 0.0);
    EXPECT_TRUE(forced.in_bands);

    WindowPacing at_once;
    note_whole_draw(&at_once, kLongestBandSeconds * 1.5, 720);
    EXPECT_TRUE(at_once.in_bands);

    WindowPacing never;
    never.when = BandsWhen::never;
    for (int i = 0; i < 10; ++i) note_whole_draw(&never, 10.0, 720);
    EXPECT_FALSE(never.in_bands);
}

// A band's rows: as many as their cost the last time fits the budget left (at the average
// where not measured), even, at least 2, at most what is left, never planned past the
// longest band.
TEST(WindowPacing, BandRowsFitTheBudget) {
    struct Case {
        double seconds_per_row;
        int first_row, rows_left;
        double seconds_left;
        int expected;
    };
    const Case cases[] = {
        {0.0, 0, 720, 0.03, 16},      // nothing measured: a small first band
        {0.001, 400, 320, 0.03, 30},  // not measured there: at the average, 30 rows fit
        {0.001, 400, 320, 0.031, 30}, // an odd count goes down to even
        {0.001, 400, 320, 0.0, 2},    // no time left: still a band
        {0.001, 709, 11, 0.03, 11},   // the rest of the image, odd or not
        {0.001, 719, 1, 0.03, 1},
        {0.1, 400, 320, 10.0, 4},     // 100 rows would take 10 s: 5 fit the longest band, so 4
        {1e-9, 400, 320, 0.03, 320},
        {0.001, 0, 720, 0.03, 30},    // rows 0-9 cost 2 ms each: 20 ms, then 20 rows at 0.5 ms
        {0.001, 10, 710, 0.03, 60},   // rows 10-99 cost 0.5 ms each
        // A long band ends 12 rows into a stripe of 64, the nearest such row to what fits.
        {1e-4, 400, 1040, 0.03505, 380},  // 350 fit, to row 750: 780 is nearer than 716
        {1e-4, 400, 1040, 0.02805, 252},  // 280 fit, to row 680: 652 is nearer than 716
        {1e-4, 400, 1040, 0.03165, 316},  // 316 fit, to row 716
        {1e-4, 400, 360, 0.03505, 350},   // 780 is past the image: as many as fit
        {1e-4, 400, 1040, 0.02005, 200},  // under 4 stripes: as many as fit
        {1e-3, 200, 1240, 10.0, 452},     // 500 fit the longest band, to row 700: 652, never 716
    };
    for (const Case& c : cases) {
        WindowPacing pacing;
        pacing.seconds_per_row = c.seconds_per_row;
        if (c.first_row < 100) {
            note_band(&pacing, 0, 10, 720, 0.02);
            note_band(&pacing, 10, 90, 720, 0.045);
            pacing.seconds_per_row = c.seconds_per_row;
        }
        EXPECT_EQ(next_band_rows(pacing, c.first_row, c.rows_left, c.seconds_left), c.expected)
            << c.seconds_per_row << " " << c.first_row << " " << c.seconds_left;
    }
    // The average: half the last estimate, half the new band.
    WindowPacing pacing;
    note_band(&pacing, 0, 10, 720, 0.02);
    EXPECT_DOUBLE_EQ(pacing.seconds_per_row, 0.002);
    note_band(&pacing, 10, 10, 720, 0.04);
    EXPECT_DOUBLE_EQ(pacing.seconds_per_row, 0.003);
}

// The bands' budget: what the frame aims at less the UI's own time, within its bounds.
TEST(WindowPacing, TheBandsGetWhatTheUiLeaves) {
    WindowPacing pacing;
    note_banded_frame(&pacing, 0.040, 0.030);
    EXPECT_DOUBLE_EQ(band_budget(pacing), kBandFrameSeconds - 0.010);
    note_banded_frame(&pacing, 0.040, 0.040);  // the UI's time smoothed: 3/4 of the last
    EXPECT_DOUBLE_EQ(band_budget(pacing), kBandFrameSeconds - 0.0075);
    note_banded_frame(&pacing, 1.0, 0.0);  // a frame after a rest: the least budget
    EXPECT_DOUBLE_EQ(band_budget(pacing), kLeastBandSeconds);
    EXPECT_DOUBLE_EQ(band_budget(WindowPacing{}), kMostBandSeconds);
}

// The window's options as the command line gives them (their errors are in the usage table).
TEST(WindowOptions, AreReadInEitherForm) {
    const CommandLine given = parse_command_line({"--scale", "1/2", "--tiles=never", "--held-samples", "4"});
    ASSERT_EQ(given.mode, RunMode::workbench) << given.error;
    EXPECT_EQ(given.scale, 0.5f);
    EXPECT_EQ(given.tiles, 2);
    EXPECT_EQ(given.held_samples, 4);
    const CommandLine none = parse_command_line({});
    EXPECT_EQ(none.scale, 1.0f);
    EXPECT_EQ(none.tiles, 0);
    EXPECT_EQ(none.held_samples, kDefaultHeldSamples);
    EXPECT_EQ(parse_command_line({"--scale=0.25"}).scale, 0.25f);
}

// ---- the window's image ------------------------------------------------------------------

// Builds source on the window just opened (a context of its own: what the last one held is
// forgotten), with the window's image as the command line leaves it.
void build_from(const std::string& source) {
    forget_kept_image();
    forget_window_image();
    forget_window_shifted_program();
    set_window_bands(BandsWhen::heavy);
    g_window_scale = 1.0f;
    g_held_samples = kDefaultHeldSamples;
    build_in_temp_dir(source);
}

std::vector<unsigned char> read_window_image() {
    std::vector<unsigned char> pixels(1280 * 720 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1280, 720, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The bytes in which two images of one size differ.
size_t differing_bytes(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    size_t differing = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) differing += a[i] != b[i];
    return differing;
}

// One frame of the window's image over a black window.
void draw_window_frame(const ShaderParams& params) {
    glViewport(0, 0, 1280, 720);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_raymarch_pass(params);
}

// Draws frames until the image in progress is whole (at most limit frames); the frames.
int draw_until_whole(const ShaderParams& params, int limit) {
    int frames = 0;
    do {
        draw_window_frame(params);
        ++frames;
    } while (window_image_busy() && frames < limit);
    return frames;
}

// Edges at every angle, derivatives and a value from the time: what a band boundary or a
// moment drawn twice would show.
const char kEdges[] =
    "void mainImage(out vec4 c, in vec2 p) {\n"
    "  vec2 q = p - iResolution.xy * 0.5;\n"
    "  float a = atan(q.y, q.x) * 12.0 + iTime * 0.001;\n"
    "  c = vec4(step(0.0, sin(a)), fract(length(q) / 37.0), abs(dFdx(q.x)) + fwidth(p.y) * 0.25, 1.0);\n"
    "}\n";

// At a held time, an image drawn in tiles of 50 rows over several frames is, byte for byte,
// the image one draw gives; each of its tiles sees the same moment.
TEST(WindowImage, AnImageInTilesIsTheOneDrawWhole) {
    open_test_window();
    build_from(kEdges);
    g_held_samples = 1;  // no refinement: the plain image
    hold_time(true);
    const ShaderParams params;
    draw_window_frame(params);
    const std::vector<unsigned char> whole = read_window_image();

    set_window_bands(BandsWhen::always, 50);
    const int frames = draw_until_whole(params, 2000);
    EXPECT_GT(window_bands_per_image(), 1);
    EXPECT_LT(frames, 2000);
    EXPECT_TRUE(window_in_bands());
    const std::vector<unsigned char> tiled = read_window_image();
    ASSERT_EQ(tiled.size(), whole.size());
    EXPECT_EQ(differing_bytes(whole, tiled), 0u);
    hold_time(false);
}

// A set of passes in tiles: each pass's tiles are all drawn before the next pass reads them,
// and each buffer keeps its last frame until its new one is whole, so three frames of a set
// with feedback (a buffer at half size that reads its own last frame, and an image that
// reads it upside down) are, byte for byte, the three frames drawn whole. With time held,
// a frame that leaves the buffers as they are draws nothing new.
TEST(WindowImage, ASetOfPassesInTilesIsTheOneDrawnWhole) {
    open_test_window();
    const char kSet[] =
        "/*{\"PASSES\": [{\"TARGET\": \"trail\", \"WIDTH\": \"$WIDTH/2\", \"HEIGHT\": \"$HEIGHT/2\","
        " \"PERSISTENT\": true, \"FLOAT\": true}, {}]}*/\n"
        "void main() {\n"
        "  vec2 p = gl_FragCoord.xy;\n"
        "  if (PASSINDEX == 0) {\n"
        "    float ring = step(0.5, fract(length(p - RENDERSIZE * 0.5) / (9.0 + float(FRAMEINDEX))));\n"
        "    gl_FragColor = vec4(IMG_THIS_PIXEL(trail).rgb * 0.5 + vec3(ring, p.y / RENDERSIZE.y, 0.25), 1.0);\n"
        "  } else {\n"
        "    vec2 flipped = vec2(isf_FragNormCoord.x, 1.0 - isf_FragNormCoord.y);\n"
        "    gl_FragColor = vec4(IMG_NORM_PIXEL(trail, flipped).rgb * 0.5, 1.0);\n"
        "  }\n"
        "}\n";
    const ShaderParams params;
    std::vector<unsigned char> images[2];
    for (int tiled = 0; tiled < 2; ++tiled) {
        build_from(kSet);
        restart_passes();
        g_frame_inputs = FrameInputs{};
        set_window_bands(tiled ? BandsWhen::always : BandsWhen::never, 40);
        hold_time(true);
        for (int frame = 0; frame < 3; ++frame) {
            if (frame > 0) step_held_time(16.0);  // a step: the buffers advance once
            if (tiled) EXPECT_LT(draw_until_whole(params, 2000), 2000);
            else draw_window_frame(params);
        }
        if (tiled) {
            EXPECT_TRUE(window_in_bands());
            // The buffer's rows (half the window's) and the image's, in tiles of 40 rows at most.
            EXPECT_GE(window_bands_per_image(), 9 + 18);
        }
        images[tiled] = read_window_image();
        EXPECT_EQ(g_frame_inputs.frame, 3);
    }
    EXPECT_EQ(images[0].size(), images[1].size());
    EXPECT_EQ(differing_bytes(images[0], images[1]), 0u);
    set_window_bands(BandsWhen::heavy);
    hold_time(false);
}

// Cube A in tiles: its six faces (1024 rows each) in bands of a face at most, each face's
// before the next, and the cube whole before the image reads it; with the cube reading its
// own last frame, three frames in tiles are the three drawn whole, byte for byte.
TEST(WindowImage, CubeAInTilesIsTheOneDrawnWhole) {
    open_test_window();
    const std::string cube_input = "{\"channel\": 0, \"ctype\": \"cubemap\", \"id\": \"4dX3Rr\", "
                                   "\"sampler\": {\"filter\": \"linear\", \"wrap\": \"clamp\"}}";
    std::string json = shadertoy_json(
        {{"cubemap", "Cube A", 0,
          "void mainCubemap(out vec4 c, in vec2 p, in vec3 o, in vec3 d) {\n"
          "  vec4 last = texture(iChannel0, d);\n"
          "  c = vec4(fract(d * 3.0 + p.yxx / 1024.0) * 0.5 + last.rgb * 0.5, last.a + 1.0);\n}\n",
          cube_input},
         {"image", "Image", 0,
          "void mainImage(out vec4 o, in vec2 p) {\n"
          "  vec2 a = p / iResolution.xy * vec2(6.2831853, 3.1415926);\n"
          "  vec3 d = vec3(sin(a.y) * cos(a.x), cos(a.y), sin(a.y) * sin(a.x));\n"
          "  vec4 c = texture(iChannel0, d);\n"
          "  o = vec4(c.rgb, 1.0) * 0.75 + vec4(c.a / 16.0);\n}\n",
          cube_input}});
    json.replace(json.find("\"outputs\": []"), 13, "\"outputs\": [{\"id\": \"4dX3Rr\", \"channel\": 0}]");
    const ShaderParams params;
    std::vector<unsigned char> images[2];
    for (int tiled = 0; tiled < 2; ++tiled) {
        forget_kept_image();
        forget_window_image();
        enter_temp_dir();
        record_message_boxes();
        write_file("cube.json", json);
        g_shader_file = "cube.json";
        build_shader_program();
        ASSERT_TRUE(multipass()) << g_recorded_boxes.size();
        restart_passes();
        g_frame_inputs = FrameInputs{};
        set_window_bands(tiled ? BandsWhen::always : BandsWhen::never, 300);
        hold_time(true);
        for (int frame = 0; frame < 3; ++frame) {
            if (frame > 0) step_held_time(16.0);
            if (tiled) {
                EXPECT_LT(draw_until_whole(params, 4000), 4000);
            } else {
                draw_window_frame(params);
            }
        }
        // Each face in four bands at least, then the image's 720 rows in three.
        if (tiled) {
            EXPECT_GE(window_bands_per_image(), 6 * 4 + 3);
        }
        images[tiled] = read_window_image();
    }
    g_shader_file = "shader.fs";
    EXPECT_EQ(images[0].size(), images[1].size());
    EXPECT_EQ(differing_bytes(images[0], images[1]), 0u);
    set_window_bands(BandsWhen::heavy);
    hold_time(false);
}

// With time running, every tile of an image gets the moment the image began with, and the
// window shows only whole images: one colour over the whole window.
TEST(WindowImage, EveryTileOfAnImageSeesTheSameMoment) {
    open_test_window();
    build_from("void mainImage(out vec4 c, in vec2 p) {\n"
               "  c = vec4(fract(iTime * 10.0), fract(iTime * 3.0), float(iFrame % 7) / 8.0, 1.0);\n"
               "}\n");
    set_window_bands(BandsWhen::always, 36);
    const ShaderParams params;
    for (int image = 0; image < 3; ++image) {
        draw_until_whole(params, 2000);
        draw_window_frame(params);  // the next image begins: the whole one stays shown
        const std::vector<unsigned char> shown = read_window_image();
        size_t differing = 0;
        for (size_t i = 0; i < shown.size(); i += 4)
            differing += shown[i] != shown[0] || shown[i + 1] != shown[1] || shown[i + 2] != shown[2];
        EXPECT_EQ(differing, 0u) << "image " << image;
    }
}

// A shader that reads its size is drawn at the scale asked for (its iResolution that size,
// its pixels shown filtered), a set of passes with its buffers; the workbench's own kind
// keeps the window's pixels.
TEST(WindowImage, AScaleDrawsAShaderThatReadsItsSizeAtThatSize) {
    open_test_window();
    build_from("void mainImage(out vec4 c, in vec2 p) {\n"
               "  c = vec4(iResolution.x / 2560.0, iResolution.y / 1440.0, mod(floor(p.x), 2.0), 1.0);\n"
               "}\n");
    set_window_bands(BandsWhen::never);  // whole images, however slow the machine
    const ShaderParams params;
    struct Case {
        float scale;
        int red;
    };
    for (const Case& c : {Case{2.0f, 255}, Case{0.5f, 64}, Case{0.25f, 32}, Case{1.0f, 128}}) {
        g_window_scale = c.scale;
        draw_window_frame(params);
        const Rgba pixel = read_pixel(640, 360);
        EXPECT_NEAR(pixel.r, c.red, 1) << c.scale;
        EXPECT_NEAR(pixel.g, c.red, 1) << c.scale;
    }
    // At a half, each of the shader's pixel columns is two of the window's.
    g_window_scale = 0.5f;
    draw_window_frame(params);
    EXPECT_EQ(read_pixel(600, 100).b, read_pixel(601, 100).b);
    EXPECT_NE(read_pixel(601, 100).b, read_pixel(602, 100).b);

    // Every new image is shown, however many frames showed the one before.
    build_from("void mainImage(out vec4 c, in vec2 p) {\n"
               "  c = vec4(float(iFrame % 4) / 3.0, iResolution.x / 2560.0, 0.0, 1.0);\n"
               "}\n");
    set_window_bands(BandsWhen::never);
    g_window_scale = 2.0f;
    int last_red = -1;
    for (int frame = 0; frame < 4; ++frame) {
        draw_window_frame(params);
        const Rgba pixel = read_pixel(640, 360);
        EXPECT_NEAR(pixel.g, 255, 1) << frame;
        EXPECT_NE(pixel.r, last_red) << frame;
        last_red = pixel.r;
    }
    // And while time is held, the samples' average as it is refined, in the same image.
    build_from("void mainImage(out vec4 c, in vec2 p) {\n"
               "  c = vec4(vec3(step(p.x * 0.37 + p.y * 0.61, 800.0 * iResolution.x / 2560.0)), 1.0);\n"
               "}\n");
    set_window_bands(BandsWhen::never);
    g_window_scale = 2.0f;
    g_held_samples = 8;
    hold_time(true);
    draw_window_frame(params);
    const std::vector<unsigned char> one_sample = read_window_image();
    draw_until_whole(params, 100);
    EXPECT_EQ(window_samples(), 8);
    const std::vector<unsigned char> refined = read_window_image();
    EXPECT_FALSE(std::equal(one_sample.begin(), one_sample.end(), refined.begin()));
    hold_time(false);

    // A set of passes that reads its size: its buffer too is drawn at the scale.
    build_from("/*{\"PASSES\": [{\"TARGET\": \"small\", \"FLOAT\": true}, {}]}*/\n"
               "void main() {\n"
               "  if (PASSINDEX == 0) gl_FragColor = vec4(RENDERSIZE / vec2(2560.0, 1440.0), 0.0, 1.0);\n"
               "  else gl_FragColor = IMG_THIS_PIXEL(small) + vec4(0.0, 0.0, mod(floor(gl_FragCoord.x), 2.0), 0.0);\n"
               "}\n");
    g_window_scale = 0.5f;
    draw_window_frame(params);
    EXPECT_TRUE(window_scale_applies());
    EXPECT_NEAR(read_pixel(640, 360).r, 64, 1);
    EXPECT_NEAR(read_pixel(640, 360).g, 64, 1);
    EXPECT_EQ(read_pixel(600, 100).b, read_pixel(601, 100).b);
    EXPECT_NE(read_pixel(601, 100).b, read_pixel(602, 100).b);

    build_from("uniform vec2 resolution;\n"
               "void main() { gl_FragColor = vec4(mod(floor(gl_FragCoord.x), 2.0), resolution.x / 2560.0, 0.0, 1.0); }\n");
    draw_window_frame(params);
    EXPECT_FALSE(window_image_wanted());
    EXPECT_NE(read_pixel(600, 100).r, read_pixel(601, 100).r);
    EXPECT_NEAR(read_pixel(600, 100).g, 128, 1);
}

// Mean of the absolute differences of two images' colours.
double mean_difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        if (i % 4 != 3) sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    return sum / static_cast<double>(a.size());
}

// While time is held the image is refined: its edges take the colours between, the
// difference from the final image falls as samples are added, it stops at the limit (no more
// draws, nothing left to do, so the window rests) and any change starts it again.
TEST(WindowImage, AHeldImageConvergesAndStopsAtItsLimit) {
    open_test_window();
    build_from("void mainImage(out vec4 c, in vec2 p) {\n"
               "  c = vec4(vec3(step(p.x * 0.37 + p.y * 0.61, 400.0) * step(3.0, mod(p.x, 7.3))), 1.0);\n"
               "}\n");
    hold_time(true);
    ShaderParams params;
    // Refined to 2 samples, then on to 8 and 64 (a higher limit goes on from where it is).
    std::vector<unsigned char> images[3];
    const int limits[3] = {2, 8, 64};
    for (int i = 0; i < 3; ++i) {
        g_held_samples = limits[i];
        int frames = 0;
        do {
            draw_window_frame(params);
            EXPECT_TRUE(window_refining());
        } while (window_image_busy() && ++frames < 1000);
        EXPECT_EQ(window_samples(), limits[i]);
        images[i] = read_window_image();
    }
    const std::vector<unsigned char>& final_image = images[2];
    EXPECT_GT(mean_difference(images[0], final_image), 1.5 * mean_difference(images[1], final_image));
    // The edges are smoothed: a pixel across the slanted edge is neither black nor white.
    bool between = false;
    for (int x = 900; x < 1000 && !between; ++x) {
        const int v = read_pixel(x, static_cast<int>((400.0 - x * 0.37) / 0.61)).r;
        between = v > 20 && v < 235;
    }
    EXPECT_TRUE(between);
    // At the limit: the image is shown, not drawn.
    const long long draws = g_image_draws;
    for (int i = 0; i < 3; ++i) draw_window_frame(params);
    EXPECT_EQ(g_image_draws, draws);
    EXPECT_EQ(mean_difference(read_window_image(), final_image), 0.0);
    // A change starts the samples again.
    params.r = 0.005f;
    draw_window_frame(params);
    EXPECT_LT(window_samples(), 64);
    EXPECT_TRUE(window_image_busy());

    // A shader that reads what changes by itself (the keyboard, a video) is not refined: its
    // samples would average different images.
    build_from("#iKeyboard\n"
               "void mainImage(out vec4 c, in vec2 p) { c = vec4(isKeyPressed(65) ? 1.0 : 0.0, step(p.x, 640.5), 0.0, 1.0); }\n");
    draw_window_frame(params);
    EXPECT_FALSE(window_refining());
    EXPECT_FALSE(window_image_wanted());
    hold_time(false);
}

}  // namespace
