// The VS Code shader-toy extension's shaders, run as processes without a display: its real
// demos (those under the MIT licence in tests/fixtures, the others read from the shared
// fixtures beside the project, skipped when they are absent), each checked against the same
// maths worked out here or said why it does not run yet; and its forms one by one: a main of
// its own with the inputs undeclared, its extra names, channels 0 to 9, remote channels,
// "#StrictCompatibility", a pass's own vertex shader ("#iVertex") and the first-person
// camera's iViewMatrix ("#iFirstPersonControls"; its window case is test_vscode_window).
#include "controls/camera.h"
#include "media/dds_file.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

using Outcome = ProcessOutcome;

const std::string kShared = ORVALIS_SOURCE_DIR "/../shared/fixtures/hosts/vscode/";
const std::string kFixtures = ORVALIS_SOURCE_DIR "/tests/fixtures/vscode-shadertoy/demos/";

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// GLSL's helpers, in floats as the shader computes.
float fract(float x) { return x - std::floor(x); }
float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
float smoothstep(float e0, float e1, float x) {
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
int byte_of(float v) { return static_cast<int>(std::lround(clamp01(v) * 255.0f)); }

struct Colour {
    float r, g, b;
};

// plasma1.glsl at the pixel centre (x, y) of an image w pixels wide, at time seconds.
Colour plasma(float x, float y, float w, float time) {
    float u = (x / w - 0.5f) * 8.0f, v = (y / w - 0.5f) * 8.0f;
    float i0 = 0.8f, i1 = 0.8f, i2 = 0.75f, i4 = 0.0f;
    for (int s = 0; s < 7; ++s) {
        float rx = std::cos(v * i0 - i4 - time / i1) / i2;
        float ry = std::sin(u * i0 - i4 + time / i1) / i2;
        const float turned_x = rx - ry * 0.3f, turned_y = ry + rx * 0.3f;
        u += turned_x;
        v += turned_y;
        i0 *= 1.93f;
        i1 *= 1.15f;
        i2 *= 1.7f;
        i4 += 0.05f + 0.1f * time * i1;
    }
    return {std::sin(v + time) * 0.5f + 0.5f, std::sin((u + v + std::sin(time * 0.5f)) * 0.5f) * 0.5f + 0.5f,
            std::sin(u - time) * 0.5f + 0.5f};
}

// webgl2_features.glsl at a pixel centre: its hashed jitter moves the hue by less than a
// thousandth, and its half-float and 16-bit round trips by less; left out.
Colour webgl2_features(float x, float y, float w, float h, float time) {
    const float uv_x = x / w, uv_y = y / h;
    const float px = (uv_x * 2.0f - 1.0f) * (w / h), py = uv_y * 2.0f - 1.0f;
    const float t = time * 0.25f, r = std::sqrt(px * px + py * py), a = std::atan2(py, px);
    const float warped_x = uv_x + std::cos(a * 3.0f + t) * (0.05f - 0.04f * r);
    const float hue = fract(a / 6.2831853f + t + clamp01(warped_x) * 0.15f);
    const float val = 0.9f - 0.45f * smoothstep(0.15f, 1.0f, r);
    const float shade = 0.25f + 0.75f * smoothstep(1.2f, 0.2f, r);
    const float offsets[3] = {0.0f, 2.0f / 3.0f, 1.0f / 3.0f};
    float rgb[3];
    for (int k = 0; k < 3; ++k) {
        const float p = std::fabs(fract(hue + offsets[k]) * 6.0f - 3.0f);
        rgb[k] = val * (1.0f + (clamp01(p - 1.0f) - 1.0f) * 0.7f) * shade;
    }
    return {rgb[0], rgb[1], rgb[2]};
}

// uv-warp.glsl at a pixel centre; false when a component sits so near a whole number that
// fract may fall either side of it.
bool uv_warp(float x, float y, float w, float h, float time, Colour* out) {
    float u = x / w, v = y / h;
    for (float i = 1.0f; i < 10.0f; ++i) {
        const float dv = 0.1f * std::sin((u + v) * 0.5f * i + time) / i;
        const float du = 0.1f * std::cos((u - v) * 0.5f * i + time) / i;
        u += du;
        v += dv;
    }
    *out = {fract(u), fract(v), 1.0f};
    return std::fabs(out->r - 0.5f) < 0.49f && std::fabs(out->g - 0.5f) < 0.49f;
}

// True when (x, y) lies inside the triangle a, b, c (any winding) by more than margin.
bool inside_triangle(float x, float y, const float a[2], const float b[2], const float c[2], float margin) {
    auto edge = [&](const float* p, const float* q) {
        const float ex = q[0] - p[0], ey = q[1] - p[1];
        return ((x - p[0]) * ey - (y - p[1]) * ex) / std::sqrt(ex * ex + ey * ey);
    };
    const float e0 = edge(a, b), e1 = edge(b, c), e2 = edge(c, a);
    return (e0 > margin && e1 > margin && e2 > margin) || (e0 < -margin && e1 < -margin && e2 < -margin);
}

// webgl2_iVertexDemo.glsl at a pixel centre: webgl2_features.glsl's picture, with each pass
// of vertex/ added over it inside the triangle its vertex shader makes (vUV there is the
// pixel's place, 0 to 1, as the corners' vUV are theirs); false near a triangle's edge or a
// checker square's, where a pixel may fall either side.
bool iVertex_demo(float x, float y, float w, float h, float time, Colour* out) {
    const float margin = 0.75f;  // pixels
    auto pixel = [&](float nx, float ny) { return std::array<float, 2>{{(nx + 1) * 0.5f * w, (ny + 1) * 0.5f * h}}; };
    const auto a1 = pixel(-1, -1), b1 = pixel(1, -0.4f), c1 = pixel(-0.4f, 1);
    const auto a2 = pixel(-1, 0.4f), b2 = pixel(0.4f, -1), c2 = pixel(1, 1);
    const bool near_edge_1 = !inside_triangle(x, y, a1.data(), b1.data(), c1.data(), margin) &&
                             inside_triangle(x, y, a1.data(), b1.data(), c1.data(), -margin);
    const bool near_edge_2 = !inside_triangle(x, y, a2.data(), b2.data(), c2.data(), margin) &&
                             inside_triangle(x, y, a2.data(), b2.data(), c2.data(), -margin);
    if (near_edge_1 || near_edge_2) return false;
    const float u = x / w, v = y / h;
    Colour col = webgl2_features(x, y, w, h, time);
    if (inside_triangle(x, y, a1.data(), b1.data(), c1.data(), 0)) {
        const float rings = 0.5f + 0.5f * std::cos(40.0f * std::hypot(u - 0.5f, v - 0.5f) - time * 2.0f);
        const float k = rings * 0.35f;
        col.r += u + (1.0f - u) * k;
        col.g += v + (0.2f - v) * k;
        col.b += 0.1f * k;
    }
    if (inside_triangle(x, y, a2.data(), b2.data(), c2.data(), 0)) {
        if (std::fabs(fract(u * 10.0f) - 0.5f) > 0.45f || std::fabs(fract(v * 10.0f) - 0.5f) > 0.45f) return false;
        const float stripes = 0.5f + 0.5f * std::sin((u + v * 0.5f) * 20.0f + time * 1.5f);
        const float checker = std::fmod(std::floor(u * 10.0f) + std::floor(v * 10.0f), 2.0f);
        const float shade = 0.75f + 0.25f * checker;
        col.r += (0.1f + 0.9f * stripes) * shade;
        col.g += (0.25f + 0.65f * stripes) * shade;
        col.b += (0.95f - 0.75f * stripes) * shade;
    }
    *out = col;
    return true;
}

// ltc_2.dds (64 x 64 RGBA 32-bit floats after a DX10 header) as dds_loader.glsl samples it
// for roughness and NoV: linearly between the four texels around the place, the file's first
// row at t = 0.
bool ltc_2_at(float roughness, float no_v, float* nd, float* fd) {
    const std::string bytes = read_file(kShared + "lut/ltc_2.dds");
    if (bytes.size() != 148u + 64u * 64u * 16u) return false;
    auto texel = [&](int x, int y, int c) {
        float value = 0.0f;
        memcpy(&value, bytes.data() + 148 + (static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 16 + 4 * c, 4);
        return value;
    };
    const float scale = 63.0f / 64.0f, bias = 0.5f / 64.0f;
    const float u = (roughness * scale + bias) * 64.0f - 0.5f, v = (std::sqrt(1.0f - no_v) * scale + bias) * 64.0f - 0.5f;
    const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
    const float fx = u - static_cast<float>(x0), fy = v - static_cast<float>(y0);
    float got[2];
    for (int c = 0; c < 2; ++c)
        got[c] = (texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx) * (1 - fy) +
                 (texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx) * fy;
    *nd = got[0];
    *fd = got[1];
    return true;
}

// Compares the image at a grid of its pixels with a colour made from the same maths.
void expect_maths(const Image& image, const std::function<bool(float, float, Colour*)>& maths,
                  int tolerance, const std::string& name) {
    int compared = 0;
    for (int row = 1; row < image.height; row += 3)
        for (int x = 2; x < image.width; x += 4) {
            Colour want{};
            // The PNG's rows go down; GL's pixel centres count up from the bottom.
            if (!maths(static_cast<float>(x) + 0.5f, static_cast<float>(image.height - 1 - row) + 0.5f, &want))
                continue;
            const Rgba got = image.at(x, row);
            EXPECT_NEAR(got.r, byte_of(want.r), tolerance) << name << " at " << x << "," << row;
            EXPECT_NEAR(got.g, byte_of(want.g), tolerance) << name << " at " << x << "," << row;
            EXPECT_NEAR(got.b, byte_of(want.b), tolerance) << name << " at " << x << "," << row;
            ++compared;
        }
    EXPECT_GT(compared, 20) << name;
}

// The distinct colours of every third pixel.
size_t colour_count(const Image& image) {
    std::vector<int> colours;
    for (int y = 0; y < image.height; y += 3)
        for (int x = 0; x < image.width; x += 3) {
            const Rgba p = image.at(x, y);
            const int colour = p.r << 16 | p.g << 8 | p.b;
            if (std::find(colours.begin(), colours.end(), colour) == colours.end()) colours.push_back(colour);
        }
    return colours.size();
}

// Every demo of the extension that Orvalis has: those that run draw what their maths says
// (or, for a ray marcher, a picture of many colours); those that do not yet say why, and the
// reason is given here. Each renders at 64 x 36 from --time.
TEST(VsCode, TheExtensionsDemosRunOrSayWhyNot) {
    struct Demo {
        const char* name;
        std::string file;   // as rendered, in a folder that holds what it reads
        const char* time;   // --time, in milliseconds
        const char* not_yet;  // why it does not run yet (a piece of its message), or nullptr
        std::function<void(const Image&)> check;
    };
    const float w = 64.0f, h = 36.0f;
    const Demo demos[] = {
        {"plasma1 (void main, iGlobalTime)", kShared + "plasma1.glsl", "1000", nullptr,
         [&](const Image& image) {
             expect_maths(image, [&](float x, float y, Colour* c) { *c = plasma(x, y, w, 1.0f); return true; },
                          3, "plasma1");
         }},
        {"webgl2_features (void main, GLSL ES 3.00 features)", kFixtures + "webgl2_features.glsl", "1000",
         nullptr,
         [&](const Image& image) {
             expect_maths(image, [&](float x, float y, Colour* c) {
                 *c = webgl2_features(x, y, w, h, 1.0f);
                 return true;
             }, 3, "webgl2_features");
         }},
        {"uv-warp (void main alone)", kFixtures + "uv-warp.glsl", "1500", nullptr,
         [&](const Image& image) {
             expect_maths(image, [&](float x, float y, Colour* c) { return uv_warp(x, y, w, h, 1.5f, c); }, 3,
                          "uv-warp");
         }},
        {"feedback (self, frame 0)", kFixtures + "feedback.glsl", "0", nullptr,
         [&](const Image& image) {
             // Frame 0: red below left, green on the right, blue too above it.
             EXPECT_EQ(image.at(8, 27).r, 255);
             EXPECT_EQ(image.at(56, 27).g, 255);
             EXPECT_EQ(image.at(56, 8).g, 255);
             EXPECT_EQ(image.at(56, 8).b, 255);
         }},
        {"blobby (#include, mainImage)", kShared + "blobby.glsl", "1000", nullptr,
         [&](const Image& image) { EXPECT_GT(colour_count(image), 16u); }},
        {"keyboard (#iKeyboard)", kShared + "keyboard.glsl", "0", nullptr,
         [&](const Image& image) {
             // The left key's disc, dim (not held): a third of red.
             EXPECT_NEAR(image.at(25, 18).r, 77, 3);
         }},
        {"dds_loader (DDS float tables, their sampling lines)", kShared + "dds_loader.glsl", "0", nullptr,
         [&](const Image& image) {
             // Its lower right disc: ltc_2's (nD, fD) at roughness and NoV 0.5, and between
             // them across the disc; read from the file and filtered here as GL filters it.
             float nd = 0.0f, fd = 0.0f;
             ASSERT_TRUE(ltc_2_at(0.5f, 0.5f, &nd, &fd));
             expect_maths(image, [&](float x, float y, Colour* c) {
                 const float u = x / w, v = y / h * 2.0f;
                 const float dx = ((u - 0.5f) / 0.5f) * 2.0f - 1.0f, dy = v * 2.0f - 1.0f;
                 if (u < 0.5f || v > 1.0f || dx * dx + dy * dy > 0.8f) return false;
                 const float r0 = clamp01(dx * 0.5f + 0.5f);
                 *c = {nd, fd, fd + (nd - fd) * r0};
                 return true;
             }, 2, "dds_loader");
         }},
        {"ltc_quad (#iUniform, DDS float tables)", kShared + "ltc_quad.glsl", "0", nullptr,
         [&](const Image& image) { EXPECT_GT(colour_count(image), 16u); }},
        {"fly_controls (#iFirstPersonControls)", kShared + "fly_controls.glsl", "0", nullptr,
         [&](const Image& image) {
             // The view from iViewMatrix's identity: the cylinder in the middle, lit, on
             // black corners.
             EXPECT_TRUE(near_colour(image.at(1, 1), {0, 0, 0, 255}, 0));
             EXPECT_TRUE(near_colour(image.at(62, 34), {0, 0, 0, 255}, 0));
             EXPECT_GT(image.at(32, 18).r + image.at(32, 18).g + image.at(32, 18).b, 300);
             EXPECT_GT(colour_count(image), 16u);
         }},
        {"webgl2_iVertexDemo (#iVertex in its passes)", kShared + "webgl2_iVertexDemo.glsl", "1000", nullptr,
         [&](const Image& image) {
             expect_maths(image, [&](float x, float y, Colour* c) { return iVertex_demo(x, y, w, h, 1.0f, c); },
                          3, "webgl2_iVertexDemo");
         }},
    };
    if (!exists(kShared)) std::cout << "no shared fixtures beside the project: only tests/fixtures' demos\n";
    const std::string dir = enter_temp_dir();
    for (const Demo& demo : demos) {
        if (!exists(demo.file)) continue;
        const Outcome run = run_without_display(
            dir, {"--render", "d.png", "--size", "64x36", "--time", demo.time, demo.file});
        if (demo.not_yet) {
            // Not run yet: its message says why (and once it runs, nothing is held against it).
            const bool drew_without_complaint = run.status == 0 && run.err.empty();
            if (!drew_without_complaint) {
                EXPECT_NE(run.err.find(demo.not_yet), std::string::npos) << demo.name << "\n" << run.err;
            }
            continue;
        }
        // The driver's warnings about the demo's own code (ltc_quad's uninitialised local) may
        // come; nothing else.
        ASSERT_EQ(run.status, 0) << demo.name << "\n" << run.err;
        EXPECT_EQ(run.err.find(" error"), std::string::npos) << demo.name << "\n" << run.err;
        EXPECT_EQ(run.err.find("cannot"), std::string::npos) << demo.name << "\n" << run.err;
        const Outcome check = run_without_display(dir, {"--check", demo.file});
        EXPECT_EQ(check.status, 0) << demo.name << "\n" << check.err;
        EXPECT_EQ(check.err, run.err) << demo.name;
        const Image image = read_png(dir + "/d.png");
        ASSERT_EQ(image.width, 64) << demo.name;
        demo.check(image);
    }
}

// A main of its own, with the inputs undeclared: each source drawn at 8 x 2 at t = 2 s
// shows its colour. Shadertoy sources and the workbench's own that declare these names
// themselves keep their meaning.
TEST(VsCode, AMainOfItsOwnGetsTheExtensionsInputs) {
    const struct Case {
        const char* name;
        const char* source;
        Rgba colour;
    } cases[] = {
        {"iGlobalTime is iTime",
         "float half_time() { return iTime / 4.0; }\n"
         "void main() { gl_FragColor = vec4(iGlobalTime / 4.0, half_time(), 0, 1); }", {128, 128, 0, 255}},
        {"an input read only after return",
         "float seconds() { return iTime; }\nvoid main() { gl_FragColor = vec4(0, seconds() / 2.0, 0, 1); }",
         {0, 255, 0, 255}},
        {"fragColor written undeclared",
         "void main() {\n  fragColor = vec4(iResolution.x / 255.0, iResolution.y / 255.0, float(iFrame), 1);\n}\n",
         {8, 2, 0, 255}},
        {"an output of its own", "out vec4 colour;\nvoid main() { colour = vec4(0, 1, iMouse.z, 1); }\n",
         {0, 255, 0, 255}},
        {"iMouseButton, nothing held in a render",
         "void main() { gl_FragColor = vec4(iMouseButton, 0.5, 1); }", {0, 0, 128, 255}},
        {"iMouseButton declared a vec4 by the source, in the workbench's dialect",
         "uniform vec4 iMouseButton;\nvoid main() { gl_FragColor = vec4(iMouseButton.xy, iMouseButton.w + 1.0, 1); }",
         {0, 0, 255, 255}},
        {"#StrictCompatibility with mainImage",
         "#StrictCompatibility\nvoid mainImage(out vec4 o, in vec2 p) { o = vec4(1, 0, 0, 1); }", {255, 0, 0, 255}},
        {"#StrictCompatibility with a main of its own",
         "#StrictCompatibility\nvoid main() { gl_FragColor = vec4(0, iTime / 2.0, 0, 1); }", {0, 255, 0, 255}},
        {"a Shadertoy source naming iGlobalTime itself",
         "#define iGlobalTime iTime\nvoid mainImage(out vec4 o, in vec2 p) { o = vec4(iGlobalTime / 4.0, 0, 0, 1); }",
         {128, 0, 0, 255}},
        {"the workbench's dialect declaring iTime itself",
         "uniform float iTime;\nvoid main() { gl_FragColor = vec4(iTime / 4.0, 0, 0, 1); }", {128, 0, 0, 255}},
    };
    const std::string dir = enter_temp_dir();
    for (const Case& c : cases) {
        write_file(dir + "/s.glsl", c.source);
        const Outcome check = run_without_display(dir, {"--check", "s.glsl"});
        EXPECT_EQ(check.status, 0) << c.name << "\n" << check.err;
        EXPECT_EQ(check.err, "") << c.name;
        const Outcome run = run_without_display(dir, {"--render", "s.png", "--size", "8x2", "--time", "2000", "s.glsl"});
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.err;
        const Rgba got = read_png(dir + "/s.png").at(3, 1);
        EXPECT_TRUE(near_colour(got, c.colour, 1))
            << c.name << ": " << got.r << "," << got.g << "," << got.b;
    }
}

// "#iChannel0" to "#iChannel9" feed their samplers, in a file alone and in a pass file; a
// remote channel is said once, on one line, and reads black.
TEST(VsCode, ChannelsZeroToNineAndRemoteOnesAreBlack) {
    const std::string dir = enter_temp_dir();
    ASSERT_EQ(system(("cd '" + dir + "' && convert -size 4x4 xc:red red.png && convert -size 4x4 xc:lime "
                      "green.png && convert -size 4x4 xc:blue blue.png").c_str()),
              0);
    // Four columns: channels 0, 7 and 9, then the remote channel 3 with the sizes of 9 and 7
    // (iChannelResolution) in red and green.
    const std::string columns =
        "void main() {\n"
        "  vec2 uv = gl_FragCoord.xy / iResolution.xy;\n"
        "  gl_FragColor = uv.x < 0.25 ? texture(iChannel0, uv) : uv.x < 0.5 ? texture(iChannel7, uv)\n"
        "                : uv.x < 0.75 ? texture(iChannel9, uv)\n"
        "                : texture(iChannel3, uv) + vec4(iChannelResolution[9].x, iChannelResolution[7].y, 0, 255) / 255.0;\n"
        "}\n";
    write_file(dir + "/alone.glsl", "#iChannel0 \"file://red.png\"\n#iChannel7 \"file://green.png\"\n"
                                    "#iChannel9 \"blue.png\"\n#iChannel3 \"https://example.com/t.png\"\n" +
                                        columns);
    // The same through a pass file: it draws channel 6's picture, read as channel 7, and
    // names the remote file (plain http, upper case) on channel 8.
    write_file(dir + "/passes.glsl", "#iChannel0 \"file://red.png\"\n#iChannel7 \"file://pass.glsl\"\n"
                                     "#iChannel9 \"blue.png\"\n#iChannel3 \"https://example.com/t.png\"\n" +
                                         columns);
    write_file(dir + "/pass.glsl", "#iChannel6 \"file://green.png\"\n#iChannel8 \"HTTP://example.com/u.png\"\n"
                                   "void main() { gl_FragColor = texture(iChannel6, vec2(0.5)) + "
                                   "texture(iChannel8, vec2(0.5)); }\n");
    for (const char* file : {"alone.glsl", "passes.glsl"}) {
        const Outcome run = run_without_display(dir, {"--render", "c.png", "--size", "8x2", file});
        ASSERT_EQ(run.status, 0) << file << "\n" << run.err;
        const Image image = read_png(dir + "/c.png");
        EXPECT_TRUE(near_colour(image.at(0, 0), {255, 0, 0, 255})) << file;
        EXPECT_TRUE(near_colour(image.at(2, 0), {0, 255, 0, 255})) << file;
        EXPECT_TRUE(near_colour(image.at(4, 0), {0, 0, 255, 255})) << file;
        // Channel 7 is a 4 x 4 picture, or the pass's buffer of the image's size.
        const int seven_high = std::string(file) == "alone.glsl" ? 4 : 2;
        EXPECT_TRUE(near_colour(image.at(6, 0), {4, seven_high, 0, 255}, 0)) << file;
        // One line for each remote channel, naming it and where it is named.
        std::string expected = std::string(file) + ":4:1: warning: #iChannel3: 'https://example.com/t.png' "
                               "is a remote file; remote channels are not fetched, so the channel is black\n";
        if (std::string(file) == "passes.glsl")
            expected += "pass.glsl:2:1: warning: #iChannel8: 'HTTP://example.com/u.png' is a remote file; "
                        "remote channels are not fetched, so the channel is black\n";
        EXPECT_EQ(run.err, expected) << file;
        const Outcome check = run_without_display(dir, {"--check", file});
        EXPECT_EQ(check.status, 0) << file;
        EXPECT_EQ(check.err, expected) << file;
    }
}

// "#iVertex "file://PATH"": the pass draws with the vertex shader of that file (beside the
// pass), which gets Shadertoy's inputs and gl_VertexID, and whose varyings reach the pass. A
// file alone with one is a set of one pass; a pass file of a set may have one too. Each
// drawn at 8 x 2 at t = 2 s.
TEST(VsCode, IVertexGivesAPassAVertexShaderOfItsOwn) {
    const struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // the first is rendered
        Rgba left, right;  // at (1, 0) and (6, 1)
        const char* error;  // a piece of the message instead, or nullptr
    } cases[] = {
        {"a triangle over the whole image from gl_VertexID, its varying from iTime and iResolution",
         {{"s.glsl", "#iVertex \"file://v.glsl\"\nin vec3 shade;\n"
                     "void mainImage(out vec4 o, in vec2 p) { o = vec4(shade, 1); }\n"},
          {"v.glsl", "out vec3 shade;\nvoid main() {\n"
                     "  int id = gl_VertexID % 3;\n"
                     "  vec2 corner = id == 0 ? vec2(-1, -1) : id == 1 ? vec2(3, -1) : vec2(-1, 3);\n"
                     "  shade = vec3(iTime / 4.0, iResolution.x / 255.0, float(iFrame));\n"
                     "  gl_Position = vec4(corner, 0, 1);\n}\n"}},
         {128, 8, 0, 255}, {128, 8, 0, 255}, nullptr},
        {"a pass file's own vertex shader covering the left half, a main of its own",
         {{"s.glsl", "#iChannel0 \"file://half.glsl\"\n"
                     "void mainImage(out vec4 o, in vec2 p) { o = texture(iChannel0, p / iResolution.xy) + "
                     "vec4(0, 0, 0.5, 1); }\n"},
          {"half.glsl", "#iVertex \"file://sub/half_v.glsl\"\nin vec2 across;\n"
                        "void main() { gl_FragColor = vec4(across.x, 0, 0, 0); }\n"},
          {"sub/half_v.glsl", "#version 300 es\nout vec2 across;\nvoid main() {\n"
                              "  int id = gl_VertexID % 3;\n"
                              "  vec2 corner = id == 0 ? vec2(0, -3) : id == 1 ? vec2(0, 3) : vec2(-3, 0);\n"
                              "  across = corner * 0.5 + 0.5;\n"
                              "  gl_Position = vec4(corner, 0, 1);\n}\n"}},
         {48, 0, 128, 255}, {0, 0, 128, 255}, nullptr},
        {"a vertex file that is not there", {{"s.glsl", "// one\n#iVertex \"file://none.glsl\"\n"
                                                         "void mainImage(out vec4 o, in vec2 p) { o = vec4(1); }\n"}},
         {}, {}, "s.glsl:2:1: error: #iVertex: cannot read 'none.glsl'"},
        {"an error in the vertex file, at its own line",
         {{"s.glsl", "#iVertex \"file://v.glsl\"\nvoid mainImage(out vec4 o, in vec2 p) { o = vec4(1); }\n"},
          {"v.glsl", "void main() {\n  gl_Position = vec4(0);\n  gl_Position.x = nope;\n}\n"}},
         {}, {}, "v.glsl:3:19: error: `nope' undeclared"},
    };
    const std::string dir = enter_temp_dir();
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    for (const Case& c : cases) {
        for (const auto& file : c.files) write_file(dir + "/" + file.first, file.second);
        const Outcome check = run_without_display(dir, {"--check", "s.glsl"});
        const Outcome run = run_without_display(dir, {"--render", "s.png", "--size", "8x2", "--time", "2000", "s.glsl"});
        for (const auto& file : c.files) remove((dir + "/" + file.first).c_str());
        if (c.error) {
            EXPECT_NE(check.status, 0) << c.name;
            EXPECT_NE(check.err.find(c.error), std::string::npos) << c.name << "\n" << check.err;
            EXPECT_NE(run.status, 0) << c.name;
            continue;
        }
        EXPECT_EQ(check.status, 0) << c.name << "\n" << check.err;
        EXPECT_EQ(check.err, "") << c.name;
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.err;
        const Image image = read_png(dir + "/s.png");
        remove((dir + "/s.png").c_str());
        const Rgba left = image.at(1, 0), right = image.at(6, 1);
        EXPECT_TRUE(near_colour(left, c.left, 1)) << c.name << ": " << left.r << "," << left.g << "," << left.b;
        EXPECT_TRUE(near_colour(right, c.right, 1)) << c.name << ": " << right.r << "," << right.g << "," << right.b;
    }
    rmdir((dir + "/sub").c_str());
}

// "#iFirstPersonControls": the shader gets iViewMatrix, the identity unless moved, and its own
// uniform like any other, so --set moves it (here its position, the fourth column, shown as
// colour).
TEST(VsCode, FirstPersonControlsGiveTheViewMatrix) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/s.glsl", "#iFirstPersonControls\n"
                                "void mainImage(out vec4 o, in vec2 p) {\n"
                                "  o = vec4(iViewMatrix[3].xyz * 0.25 + 0.5, iViewMatrix[2].z);\n}\n");
    const struct {
        const char* set;  // --set's value, or nullptr for none
        Rgba colour;
    } cases[] = {
        {nullptr, {128, 128, 128, 255}},
        {"iViewMatrix=1,0,0,0,0,1,0,0,0,0,1,0,2,-2,1,1", {255, 0, 191, 255}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--render", "s.png", "--size", "8x2"};
        if (c.set) args.insert(args.end(), {"--set", c.set});
        args.push_back("s.glsl");
        const Outcome run = run_without_display(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Rgba got = read_png(dir + "/s.png").at(3, 1);
        EXPECT_TRUE(near_colour(got, c.colour, 1)) << (c.set ? c.set : "identity") << ": " << got.r << ","
                                                   << got.g << "," << got.b << "," << got.a;
    }
    const Outcome check = run_without_display(dir, {"--check", "s.glsl"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.err, "");
}

// The first-person camera's pure moves, from the identity view (looking along +z, right +x,
// up +y at the origin) and from a view turned right: each key's move and turn, the axes left
// square.
TEST(VsCode, TheFirstPersonViewFliesAndTurnsAlongItsOwnAxes) {
    const FirstPersonView start{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    const double quarter = 1.57079632679489662;
    const FirstPersonView turned_right = turn_first_person(start, quarter, 0, 0);
    const struct Case {
        const char* name;
        FirstPersonView from;
        double forward, right, up, seconds;  // the fly
        double yaw, pitch, roll;             // the turn before it
        double want[16];
    } cases[] = {
        {"W for a second", start, 1, 0, 0, 1, 0, 0, 0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1}},
        {"S and D for half a second", start, -1, 1, 0, 0.5, 0, 0, 0,
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0, -0.5, 1}},
        {"R and A for two seconds", start, 0, -1, 1, 2, 0, 0, 0,
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2, 2, 0, 1}},
        {"Right arrow: a quarter turn right", start, 0, 0, 0, 0, quarter, 0, 0,
         {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
        {"Up arrow: a quarter turn up", start, 0, 0, 0, 0, 0, quarter, 0,
         {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
        {"E: a quarter roll clockwise", start, 0, 0, 0, 0, 0, 0, quarter,
         {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"turned right, W goes along +x and D along -z", turned_right, 1, 1, 0, 1, 0, 0, 0,
         {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, -1, 1}},
    };
    for (const Case& c : cases) {
        const FirstPersonView moved =
            fly_first_person(turn_first_person(c.from, c.yaw, c.pitch, c.roll), c.forward, c.right, c.up, c.seconds);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(moved.matrix[i], c.want[i], 1e-9) << c.name << " [" << i << "]";
    }
    // Many small turns of every kind keep the axes of length 1 and square to each other.
    FirstPersonView view = start;
    for (int i = 0; i < 1000; ++i) view = turn_first_person(view, 0.013, -0.007, 0.011);
    const double* m = view.matrix;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            const double d = m[4 * a] * m[4 * b] + m[4 * a + 1] * m[4 * b + 1] + m[4 * a + 2] * m[4 * b + 2];
            EXPECT_NEAR(d, a == b ? 1.0 : 0.0, 1e-9) << a << "," << b;
        }
}

// A DDS file: the header with these fields (a DX10 header after it when dxgi is not 0), then
// the texels' bytes.
std::string dds_file(uint32_t width, uint32_t height, uint32_t format_flags, const char* four_cc,
                     uint32_t bits, const uint32_t masks[4], uint32_t dxgi, uint32_t caps2,
                     const std::string& texels) {
    std::string bytes(128, '\0');
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    };
    memcpy(&bytes[0], "DDS ", 4);
    put(4, 124);
    put(8, 0x1007);
    put(12, height);
    put(16, width);
    put(76, 32);
    put(80, format_flags);
    if (four_cc) memcpy(&bytes[84], four_cc, 4);
    put(88, bits);
    for (int i = 0; i < 4; ++i) put(92 + 4 * static_cast<size_t>(i), masks ? masks[i] : 0);
    put(108, 0x1000);
    put(112, caps2);
    if (dxgi) {
        std::string dx10(20, '\0');
        bytes += dx10;
        put(128, dxgi);
        put(132, 3);
        put(140, 1);
    }
    return bytes + texels;
}

std::string floats(std::initializer_list<float> values) {
    std::string bytes;
    for (float value : values) bytes.append(reinterpret_cast<const char*>(&value), 4);
    return bytes;
}

// DDS tables of each layout read as their texels say; compressed, cut short or of another
// kind than a picture, they are refused with the reason.
TEST(VsCode, DdsTablesOfEachLayoutAreRead) {
    const uint32_t rgb24[4] = {0xFF0000, 0xFF00, 0xFF, 0};
    const struct Case {
        const char* name;
        std::string file;
        int components;
        bool floats;
        std::string texels;  // as read, or the error's piece when empty
        const char* error;
    } cases[] = {
        {"DX10 RGBA 32-bit floats", dds_file(2, 1, 4, "DX10", 0, nullptr, 2, 0, floats({1, 2, 3, 4, 5, 6, 7, 8})),
         4, true, floats({1, 2, 3, 4, 5, 6, 7, 8}), nullptr},
        {"DX10 R 16-bit floats", dds_file(2, 1, 4, "DX10", 0, nullptr, 54, 0, std::string("\x00\x3c\x00\xc0", 4)),
         1, true, floats({1.0f, -2.0f}), nullptr},
        {"DX10 BGRA bytes", dds_file(1, 1, 4, "DX10", 0, nullptr, 87, 0, "\x0a\x14\x1e\x28"), 4, false,
         "\x1e\x14\x0a\x28", nullptr},
        {"older code 116: RGBA 32-bit floats", dds_file(1, 1, 4, "t\0\0\0", 0, nullptr, 0, 0, floats({1, 2, 3, 4})),
         4, true, floats({1, 2, 3, 4}), nullptr},
        {"24-bit RGB masks, two rows", dds_file(1, 2, 0x40, nullptr, 24, rgb24, 0, 0, "\x01\x02\x03\x04\x05\x06"),
         4, false, "\x03\x02\x01\xff\x06\x05\x04\xff", nullptr},
        {"DXT1 blocks", dds_file(4, 4, 4, "DXT1", 0, nullptr, 0, 0, std::string(8, '\0')), 0, false, "",
         "compressed blocks (DXT1)"},
        {"cut short", dds_file(4, 4, 4, "DX10", 0, nullptr, 2, 0, floats({1, 2, 3, 4})), 0, false, "",
         "too small for the 4x4 texels it claims"},
        {"a cube map", dds_file(1, 1, 4, "DX10", 0, nullptr, 2, 0xFE00, floats({1, 2, 3, 4})), 0, false, "",
         "a DDS cube map, not a picture"},
        {"no DDS", "DDX " + std::string(200, '\0'), 0, false, "", "not a DDS file"},
    };
    for (const Case& c : cases) {
        Texels texels;
        std::string error;
        const bool read = read_dds_bytes(reinterpret_cast<const unsigned char*>(c.file.data()), c.file.size(),
                                         &texels, &error);
        if (c.error) {
            EXPECT_FALSE(read) << c.name;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
            EXPECT_TRUE(texels.bytes.empty()) << c.name;
            continue;
        }
        ASSERT_TRUE(read) << c.name << ": " << error;
        EXPECT_EQ(texels.components, c.components) << c.name;
        EXPECT_EQ(texels.floats, c.floats) << c.name;
        EXPECT_EQ(texels.depth, 0) << c.name;
        EXPECT_EQ(std::string(texels.bytes.begin(), texels.bytes.end()), c.texels) << c.name;
    }
}

}  // namespace
