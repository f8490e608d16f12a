// The whole workbench driven from outside, as a user would: the built program started in a
// working directory of its own, real X input through xdotool, what the screen shows, what
// it prints, its exit status and the files it leaves.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char kTitle[] = "ImGui+demoscene example";
const char kRed[] = "void main(){gl_FragColor=vec4(1.0,0.0,0.0,1.0);}";
const char kGreen[] = "void main(){gl_FragColor=vec4(0.0,1.0,0.0,1.0);}";
const char kBroken[] = "void main(){gl_FragColor=vec4(no_such_thing);}";
const Rgba kRedPixel{255, 0, 0, 255};
const Rgba kGreenPixel{0, 255, 0, 255};
// The panel opens at the UI library's default place; its reload button sits here.
const int kReloadButtonX = 171;
const int kReloadButtonY = 525;

// The panel's title bar (opaque, in the colour of the focused window, which the only panel
// is), and a strip across the panel's "fixed time" and frame rate lines, which every frame
// with running time redraws (and nearly every frame with held time), at the panel's place
// and at places the tests drag it to.
const int kPanelTitleX = 150, kPanelTitleY = 68;
const Rgba kPanelTitle{41, 74, 122, 255};
const int kFixedTimeX = 60, kFixedTimeY = 160, kFixedTimeWidth = 640, kFixedTimeHeight = 32;

// True while the signal is sent to the process and not yet taken.
bool signal_pending(int pid, int signal_number) {
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    for (const char* field : {"\nSigPnd:\t", "\nShdPnd:\t"}) {
        const size_t at = status.find(field);
        if (at == std::string::npos) continue;
        const unsigned long long mask = std::strtoull(status.c_str() + at + strlen(field), nullptr, 16);
        if (mask & (1ull << (signal_number - 1))) return true;
    }
    return false;
}

class EndToEnd : public testing::Test {
protected:
    void SetUp() override { dir_ = enter_temp_dir(); }
    void TearDown() override {
        if (pid_ > 0) {
            if (window_) send_close_request(window_);
            wait_process(pid_, 10);
        }
    }
    // Starts the workbench and waits for its window.
    void start(const std::vector<std::string>& args = {}, const std::string& stdout_path = "") {
        pid_ = start_process(ORVALIS_BINARY, dir_, dir_ + "/stderr.txt", true, args, stdout_path);
        window_ = find_window(kTitle, kScreenWaitSeconds, pid_);
        ASSERT_NE(window_, 0u);
    }
    // Waits until the panel is drawn at its default place (the image comes first; the panel
    // from the frame after the one that measured it): clicks before that go nowhere.
    void wait_for_panel() {
        ASSERT_TRUE(wait_for_pixel(window_, kPanelTitleX, kPanelTitleY, kPanelTitle, true, 6));
    }
    // Waits until the workbench has begun and shown a frame after this call (the panel must
    // be up): input given before the call is then seen. The workbench looks at
    // the pointer once a frame, so a press, a move and a release given between two frames
    // would act as one press where the pointer ends. The first change on screen may come
    // from a frame begun before the call, the second cannot. With time held the workbench
    // draws only when something happens: held, the pointer is moved by one pixel and back
    // (over the image, where that does nothing) until the frames come.
    void wait_for_frame(bool held = false) {
        auto strip = [&] {
            return read_window_area(window_, kFixedTimeX, kFixedTimeY, kFixedTimeWidth, kFixedTimeHeight);
        };
        int step = 1;
        for (int change = 0; change < 2; ++change) {
            const std::vector<Rgba> before = strip();
            ASSERT_TRUE(wait_until([&] {
                if (held) {
                    xdotool("mousemove_relative -- " + std::to_string(step) + " 0");
                    step = -step;
                }
                const std::vector<Rgba> now = strip();
                return !std::equal(now.begin(), now.end(), before.begin(), before.end(),
                                   [](Rgba a, Rgba b) { return near_colour(a, b, 0); });
            })) << "no frame was drawn";
        }
    }
    // Moves the real pointer to window coordinates.
    void move_pointer_to(int x, int y) {
        int wx = 0, wy = 0, w = 0, h = 0;
        ASSERT_TRUE(window_geometry(window_, &wx, &wy, &w, &h));
        ASSERT_TRUE(xdotool("mousemove " + std::to_string(wx + x) + " " + std::to_string(wy + y)));
    }
    // Clicks at window coordinates with the real pointer (a press and release between two
    // frames is still seen as a click, where the pointer is).
    void click_at(int x, int y) {
        move_pointer_to(x, y);
        ASSERT_TRUE(xdotool("click 1"));
    }
    // Drags with the real pointer along the row y of the panel, from from_x to to_x, each
    // step seen by a frame of its own.
    void drag_along_row(int y, int from_x, int to_x) {
        wait_for_panel();
        move_pointer_to(from_x, y);
        ASSERT_TRUE(xdotool("mousedown 1"));
        wait_for_frame();  // pressed at from_x
        move_pointer_to(to_x, y);
        wait_for_frame();  // dragged to to_x
        ASSERT_TRUE(xdotool("mouseup 1"));
        wait_for_frame();
    }
    // Closes the workbench as a window manager would; returns its exit status.
    int close() {
        send_close_request(window_);
        const int status = wait_process(pid_, 30);
        pid_ = 0;
        window_ = 0;
        return status;
    }
    // What the workbench has written to stdout once it holds lines lines (or what it holds
    // after kScreenWaitSeconds).
    std::string stdout_lines(size_t lines) {
        std::string said;
        wait_until([&] {
            said = read_file(dir_ + "/stdout.txt");
            return static_cast<size_t>(std::count(said.begin(), said.end(), '\n')) >= lines;
        });
        return said;
    }
    // What the workbench wrote to stderr, with Windows line ends (the .exe under wine) read
    // as plain ones.
    std::string stderr_text() {
        std::string text = read_file(dir_ + "/stderr.txt");
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
            text.erase(at, 1);
        return text;
    }

    std::string dir_;
    int pid_ = 0;
    unsigned long window_ = 0;
};

TEST_F(EndToEnd, StartsWithTheShaderImageAndThePanelOverIt) {
    write_file("shader.fs", kRed);
    start();
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(window_geometry(window_, &x, &y, &w, &h));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    ASSERT_TRUE(wait_for_pixel(window_, 1000, 600, kRedPixel));
    EXPECT_TRUE(near_colour(read_window_pixel(window_, 1, 1), kRedPixel));
    EXPECT_TRUE(near_colour(read_window_pixel(window_, 1278, 718), kRedPixel));
    // The panel's dark body covers the image where the UI library puts it (from the frame
    // after the one that measured it).
    EXPECT_TRUE(wait_for_pixel(window_, 150, 300, kRedPixel, false));
    EXPECT_EQ(close(), 0);
}

// Drawn in tiles always and at half the window's pixels, a shader that reads its size gets
// that size, and its image fills the window.
TEST_F(EndToEnd, TilesAndAScaleFillTheWindowAtTheSizeAskedFor) {
    write_file("shader.fs", "void mainImage(out vec4 c, in vec2 p) {\n"
                            "  c = vec4(step(p.x, iResolution.x * 0.75), iResolution.x / 2560.0, 0.0, 1.0);\n"
                            "}\n");
    start({"--tiles", "always", "--scale", "1/2"});
    EXPECT_TRUE(wait_for_pixel(window_, 900, 600, Rgba{255, 64, 0, 255}));
    EXPECT_TRUE(wait_for_pixel(window_, 1100, 600, Rgba{0, 64, 0, 255}));
    EXPECT_TRUE(wait_for_pixel(window_, 1100, 20, Rgba{0, 64, 0, 255}));
    EXPECT_EQ(close(), 0);
}

TEST_F(EndToEnd, EditedShaderShowsAfterAClickOnReloadOrAHeldR) {
    write_file("shader.fs", kRed);
    start();
    ASSERT_TRUE(wait_for_pixel(window_, 1000, 600, kRedPixel));
    wait_for_panel();
    write_file("shader.fs", kGreen);
    click_at(kReloadButtonX, kReloadButtonY);
    EXPECT_TRUE(wait_for_pixel(window_, 1000, 600, kGreenPixel));

    write_file("shader.fs", kRed);
    ASSERT_TRUE(xdotool("keydown r"));
    usleep(300000);
    ASSERT_TRUE(xdotool("keyup r"));
    EXPECT_TRUE(wait_for_pixel(window_, 1000, 600, kRedPixel));
    EXPECT_EQ(close(), 0);
    EXPECT_EQ(stderr_text(), "");
}

// Under wine (under_wine()), the Windows build's system box cannot hand its text to the X
// clipboard, so what the box shows is checked by the Linux runs only.

// Checks that the box showed a driver log mentioning needle (where its text can be read).
void expect_box_log(const std::string& shown, const char* needle) {
    if (under_wine()) return;
    EXPECT_EQ(shown.rfind("InfoLog:\n", 0), 0u) << shown;
    if (needle) {
        EXPECT_NE(shown.find(needle), std::string::npos) << shown;
    }
}

// Dismisses the "shader_error" box by key or by its OK button; false when none appears.
// With shown_text, first copies the box's text (Ctrl+C, as a user would) into it.
bool dismiss_error_box(bool with_mouse, std::string* shown_text = nullptr) {
    const unsigned long box = find_window("shader_error", kScreenWaitSeconds);
    if (!box) return false;
    // The box takes the focus once it is shown: keys typed before go elsewhere. Wine's box
    // holds its focus in a window of wine's own, which X does not show as the box's: there
    // the box is given the moment it has always needed.
    if (under_wine()) usleep(300000);
    else if (!wait_for_focus(box)) return false;
    if (shown_text && !under_wine()) {
        // The box copies when it has read the key: waited for.
        xdotool("key ctrl+c");
        wait_until([&] {
            *shown_text = read_clipboard();
            return !shown_text->empty();
        });
    }
    if (with_mouse) {
        int x = 0, y = 0, w = 0, h = 0;
        if (!window_geometry(box, &x, &y, &w, &h)) return false;
        xdotool("mousemove " + std::to_string(x + w / 2) + " " + std::to_string(y + h - 30));
        xdotool("click 1");
    } else {
        xdotool("key Return");
    }
    return wait_until([&] {
        int x, y, w, h;
        return !window_geometry(box, &x, &y, &w, &h);
    });
}

TEST_F(EndToEnd, BrokenShaderAtStartUpShowsTheBoxBeforeTheFirstFrame) {
    write_file("shader.fs", kBroken);
    start();
    ASSERT_NE(find_window("shader_error", kScreenWaitSeconds), 0u);
    write_file("shader.fs", kGreen);
    std::string shown;
    ASSERT_TRUE(dismiss_error_box(false, &shown));
    expect_box_log(shown, "no_such_thing");
    // The loop goes on; the failed program draws no shader, a held R brings the fix in.
    // (Without a window manager, wine gives the focus back to no window after its box, so
    // there the user clicks the image first; our own box gives it back itself.)
    if (under_wine()) {
        click_at(1000, 600);
    } else {
        ASSERT_TRUE(wait_for_focus(window_));  // keys typed before go nowhere
    }
    ASSERT_TRUE(xdotool("keydown r"));
    usleep(300000);
    ASSERT_TRUE(xdotool("keyup r"));
    EXPECT_TRUE(wait_for_pixel(window_, 1000, 600, kGreenPixel));
    EXPECT_EQ(close(), 0);
}

TEST_F(EndToEnd, BrokenShaderOnReloadShowsTheBoxAndOkLetsTheLoopGoOn) {
    write_file("shader.fs", kRed);
    start();
    ASSERT_TRUE(wait_for_pixel(window_, 1000, 600, kRedPixel));
    wait_for_panel();
    write_file("shader.fs", kBroken);
    click_at(kReloadButtonX, kReloadButtonY);
    std::string shown;
    ASSERT_TRUE(dismiss_error_box(true, &shown));
    expect_box_log(shown, "no_such_thing");
    write_file("shader.fs", kGreen);
    if (!under_wine()) {
        ASSERT_TRUE(wait_for_focus(window_));  // given back by the box
    }
    click_at(kReloadButtonX, kReloadButtonY);
    EXPECT_TRUE(wait_for_pixel(window_, 1000, 600, kGreenPixel));
    EXPECT_EQ(close(), 0);
}

TEST_F(EndToEnd, MissingShaderIsReportedAndTheWindowStillRuns) {
    start();
    // The driver refuses a fragment shader without source: its log comes in a box.
    std::string shown;
    ASSERT_TRUE(dismiss_error_box(false, &shown));
    expect_box_log(shown, nullptr);
    write_file("shader.fs", kGreen);
    // The box came before the first frame: the panel comes after it, and the pointer is seen
    // once the box has given the focus back.
    if (!under_wine()) {
        ASSERT_TRUE(wait_for_focus(window_));
    }
    wait_for_panel();
    click_at(kReloadButtonX, kReloadButtonY);
    EXPECT_TRUE(wait_for_pixel(window_, 1000, 600, kGreenPixel));
    EXPECT_EQ(close(), 0);
    EXPECT_EQ(stderr_text(), "shader.fs: No such file or directory\n");
}

TEST_F(EndToEnd, LinkFailureShowsTheLinkLogInTheBox) {
    write_file("shader.fs", kRed);
    start();
    ASSERT_TRUE(wait_for_pixel(window_, 1000, 600, kRedPixel));
    wait_for_panel();
    write_file("shader.fs", "vec4 colour();void main(){gl_FragColor=colour();}");
    click_at(kReloadButtonX, kReloadButtonY);
    std::string shown;
    ASSERT_TRUE(dismiss_error_box(false, &shown));
    expect_box_log(shown, "colour");  // the undefined function
    EXPECT_EQ(find_window("shader_error", 1), 0u);  // one box for the one failed build
    EXPECT_EQ(close(), 0);
}

TEST_F(EndToEnd, CtrlCOrSigtermClosesLikeTheWindowAndKeepsALastPanelMove) {
    for (int signal_number : {SIGTERM, SIGINT}) {
        remove("imgui.ini");
        write_file("shader.fs", kRed);
        start();
        ASSERT_TRUE(wait_for_pixel(window_, 1000, 600, kRedPixel));
        drag_along_row(68, 150, 450);  // the panel's title bar, 300 pixels to the right
        ASSERT_TRUE(wait_for_pixel(window_, kPanelTitleX + 300, kPanelTitleY, kPanelTitle, true, 6));
        kill(pid_, signal_number);  // at once: the UI library's own save timer has not run
        EXPECT_EQ(wait_process(pid_, 30), 0) << signal_number;
        pid_ = 0;
        window_ = 0;
        const std::string ini = read_file(dir_ + "/imgui.ini");
        EXPECT_NE(ini.find("Pos=360,60"), std::string::npos) << signal_number << "\n" << ini;
        EXPECT_EQ(stderr_text(), "");
    }
}

TEST_F(EndToEnd, SecondSignalEndsAWorkbenchHeldByTheBox) {
    write_file("shader.fs", kBroken);
    start();
    ASSERT_NE(find_window("shader_error", kScreenWaitSeconds), 0u);
    kill(pid_, SIGTERM);  // the first asks for a close, which waits for the box
    // Taken before the second is sent (two pending at once would be one).
    ASSERT_TRUE(wait_until([&] { return !signal_pending(pid_, SIGTERM); }));
    usleep(500000);  // time for a close that would not wait
    int status = 0;
    ASSERT_EQ(waitpid(pid_, &status, WNOHANG), 0);  // still held by the box
    kill(pid_, SIGTERM);
    EXPECT_EQ(wait_process(pid_, 10), 128 + SIGTERM);
    pid_ = 0;
    window_ = 0;
}

TEST_F(EndToEnd, RenderedFrameMatchesTheWorkbenchWindow) {
    // Depends on the ray, the pixel's place against resolution and the default uniforms, not
    // on the time, so both show the same picture.
    write_file("shader.fs",
               "varying vec3 org,dir;uniform vec2 resolution;uniform vec3 camera_pos;"
               "uniform float ganma,_far;uniform int beat;void main(){vec3 d=normalize(dir);"
               "vec2 p=gl_FragCoord.xy/resolution;gl_FragColor=vec4(abs(d.x)*ganma+camera_pos.x,"
               "p.y*_far,fract(p.x*float(beat)*3.0)+org.z,1.0);}");
    const int render = start_process(ORVALIS_BINARY, dir_, dir_ + "/render-err.txt", false,
                                     {"--render", "frame.png"});
    ASSERT_EQ(wait_process(render, 60), 0) << read_file(dir_ + "/render-err.txt");
    const Image frame = read_png(dir_ + "/frame.png");
    ASSERT_EQ(frame.width, 1280);
    ASSERT_EQ(frame.height, 720);
    start();
    ASSERT_TRUE(wait_for_pixel(window_, 1000, 600, frame.at(1000, 600)));
    for (int y = 20; y < 720; y += 70) {
        for (int x = 600; x < 1280; x += 97) {  // right of the panel
            const Rgba shown = read_window_pixel(window_, x, y);
            EXPECT_TRUE(near_colour(shown, frame.at(x, y), 3))
                << x << "," << y << ": " << shown.r << "," << shown.g << "," << shown.b
                << " against " << frame.at(x, y).r << "," << frame.at(x, y).g << ","
                << frame.at(x, y).b;
        }
    }
    EXPECT_EQ(close(), 0);
}

TEST_F(EndToEnd, ShadertoyMouseFollowsAPressOverTheImage) {
    // Red and green: iMouse.xy over the size; blue: 1 while the button is held (z > 0), 0.5
    // once it is released (z and w negative).
    write_file(dir_ + "/shader.fs",
               "void mainImage(out vec4 c, in vec2 f) {\n"
               "  c = vec4(iMouse.xy / iResolution.xy, iMouse.z > 0.0 ? 1.0 : 0.0, 1.0);\n"
               "  if (iMouse.z < 0.0 && iMouse.w < 0.0) c.b = 0.5;\n"
               "}\n");
    start();
    EXPECT_TRUE(wait_for_pixel(window_, 1000, 600, Rgba{0, 0, 0, 255}));
    move_pointer_to(960, 180);
    ASSERT_TRUE(xdotool("mousedown 1"));
    // Held: the place in pixels from the bottom left, over 1280 x 720.
    const Rgba held{191, 191, 255, 255};
    EXPECT_TRUE(wait_for_pixel(window_, 1000, 600, held)) << read_window_pixel(window_, 1000, 600).r;
    ASSERT_TRUE(xdotool("mouseup 1"));
    // Released: the place stays, z and w turn negative.
    EXPECT_TRUE(wait_for_pixel(window_, 1000, 600, Rgba{191, 191, 128, 255}));
    EXPECT_EQ(close(), 0);
}

TEST_F(EndToEnd, VsCodeMouseButtonsAreThoseHeldOverTheImage) {
    // The VS Code extension's iMouseButton in a main of its own: red the left button, green
    // the right one.
    write_file(dir_ + "/shader.fs", "void main() { gl_FragColor = vec4(iMouseButton, 0.0, 1.0); }\n");
    start();
    EXPECT_TRUE(wait_for_pixel(window_, 1000, 600, Rgba{0, 0, 0, 255}));
    move_pointer_to(960, 180);
    ASSERT_TRUE(xdotool("mousedown 1"));
    EXPECT_TRUE(wait_for_pixel(window_, 1000, 600, Rgba{255, 0, 0, 255}));
    ASSERT_TRUE(xdotool("mouseup 1"));
    ASSERT_TRUE(xdotool("mousedown 3"));
    EXPECT_TRUE(wait_for_pixel(window_, 1000, 600, Rgba{0, 255, 0, 255}));
    ASSERT_TRUE(xdotool("mouseup 3"));
    EXPECT_TRUE(wait_for_pixel(window_, 1000, 600, Rgba{0, 0, 0, 255}));
    EXPECT_EQ(close(), 0);
}

// ---- the live loop under --watch, and held time ----------------------------------------------

// A place of the image clear of the panel and of the error window, and one inside the
// error window (which opens at the bottom left of the image).
const int kImageX = 1000, kImageY = 150;
const int kErrorWindowX = 300, kErrorWindowY = 660;
const Rgba kClearPixel{115, 140, 153, 255};

TEST_F(EndToEnd, BrokenSaveUnderWatchKeepsTheImageAndShowsTheErrorWindow) {
    // Green everywhere, red running with time.
    const char kRunning[] = "uniform float t;\nvoid main(){gl_FragColor=vec4(fract(t/2000.0),1.0,0.0,1.0);}\n";
    write_file(dir_ + "/shader.fs", kRunning);
    start({"--watch"});
    auto green = [&](int x, int y) { return read_window_pixel(window_, x, y).g > 250; };
    ASSERT_TRUE(wait_until([&] { return green(kImageX, kImageY); }));

    write_file(dir_ + "/shader.fs", "uniform float t;\nvoid main(){gl_FragColor=vec4(nope);}\n");
    // The error window comes (it is the UI's own, no window of the system), the image stays
    // and its time runs on.
    EXPECT_TRUE(wait_until([&] { return !green(kErrorWindowX, kErrorWindowY); }));
    EXPECT_EQ(find_window("shader_error", 1.0), 0u);
    EXPECT_TRUE(green(kImageX, kImageY));
    const int red_before = read_window_pixel(window_, kImageX, kImageY).r;
    EXPECT_TRUE(wait_until([&] { return read_window_pixel(window_, kImageX, kImageY).r != red_before; }));
    if (!under_wine()) {
        // Ctrl+C over the window copies its text; R still rebuilds from the image.
        click_at(kErrorWindowX, kErrorWindowY - 90);
        wait_for_frame();  // the click has focused the window
        ASSERT_TRUE(xdotool("key ctrl+c"));
        // The copy is made in the workbench's next frame: waited for, not assumed.
        std::string copied;
        wait_until([&] {
            copied = read_clipboard();
            return !copied.empty();
        });
        EXPECT_EQ(copied, "shader.fs:2:31: error: `nope' undeclared\n"
                                    "  void main(){gl_FragColor=vec4(nope);}\n"
                                    "                                ^\n"
                                    "shader.fs:2:26: error: cannot construct `vec4' from a non-numeric data type\n"
                                    "  void main(){gl_FragColor=vec4(nope);}\n"
                                    "                           ^\n");
    }
    // Fixed: the new image, and the window goes.
    write_file(dir_ + "/shader.fs", "void main(){gl_FragColor=vec4(0.0,0.0,1.0,1.0);}\n");
    EXPECT_TRUE(wait_for_pixel(window_, kErrorWindowX, kErrorWindowY, Rgba{0, 0, 255, 255}));
    EXPECT_TRUE(wait_for_pixel(window_, kImageX, kImageY, Rgba{0, 0, 255, 255}));
    EXPECT_EQ(close(), 0);
    EXPECT_EQ(stderr_text(), "shader.fs:2:31: error: `nope' undeclared\n"
                             "shader.fs:2:26: error: cannot construct `vec4' from a non-numeric data type\n"
                             "shader.fs: builds again\n");
}

TEST_F(EndToEnd, BrokenShaderAtStartUpUnderWatchShowsTheClearColourAndTheErrorWindow) {
    write_file(dir_ + "/shader.fs", "void main(){gl_FragColor=vec4(nope);}");
    start({"--watch"});
    EXPECT_TRUE(wait_for_pixel(window_, kImageX, kImageY, kClearPixel));
    EXPECT_TRUE(wait_for_pixel(window_, kErrorWindowX, kErrorWindowY, kClearPixel, false));
    EXPECT_EQ(find_window("shader_error", 1.0), 0u);
    write_file(dir_ + "/shader.fs", kGreen);
    EXPECT_TRUE(wait_for_pixel(window_, kImageX, kImageY, kGreenPixel));
    EXPECT_EQ(close(), 0);
}

// The frame number (modulo 256, with its fraction) that a pixel of the frame-counting shader
// shows, and the difference of two, taken the short way round.
double frames_shown(Rgba pixel) { return pixel.g + pixel.r / 255.0; }
double frames_between(double from, double to) {
    return std::fmod(to - from + 256.0 + 128.0, 256.0) - 128.0;
}

TEST_F(EndToEnd, SpaceHoldsTimeAndTheArrowsStepIt) {
    // Green counts frames of 1/60 s (mod 256), red is the fraction of the frame.
    write_file(dir_ + "/shader.fs",
               "uniform float t;\nvoid main(){float f=t*0.06;"
               "gl_FragColor=vec4(fract(f),mod(floor(f),256.0)/255.0,1.0,1.0);}\n");
    start();
    wait_for_panel();
    click_at(kImageX, kImageY);  // the keyboard goes to the window
    wait_for_frame();
    auto shown = [&] { return frames_shown(read_window_pixel(window_, kImageX, kImageY)); };
    ASSERT_TRUE(xdotool("key space"));
    wait_for_frame(true);  // the key is seen
    const double held = shown();
    usleep(1000000);  // held a while, so time that ran on would show
    wait_for_frame(true);
    EXPECT_EQ(shown(), held) << "time must stand still";
    // Each step moves the held time by exactly its frames (within the colour's rounding).
    struct Step {
        const char* key;
        double frames;
    } steps[] = {{"Right", 1}, {"shift+Right", 60}, {"Left", -1}, {"shift+Left", -60}};
    double before = held;
    for (const Step& step : steps) {
        ASSERT_TRUE(xdotool(std::string("key ") + step.key));
        // Waits for the image to show the step (drawn in the workbench's next frame, however
        // slow), never a fixed time.
        double after = shown();
        wait_until([&] {
            after = shown();
            return std::fabs(frames_between(before, after) - step.frames) <= 0.02;
        });
        EXPECT_NEAR(frames_between(before, after), step.frames, 0.02) << step.key;
        before = after;
    }
    // Resumed, time runs on from the held moment.
    ASSERT_TRUE(xdotool("key space"));
    EXPECT_TRUE(wait_until([&] { return shown() != before; }));
    const double later = frames_between(before, shown());
    EXPECT_GT(later, 0.0);
    EXPECT_LT(later, 60.0);
    EXPECT_EQ(close(), 0);
}

TEST_F(EndToEnd, F12SavesTheImageAndTheRenderLineThatMakesItAgain) {
    write_file(dir_ + "/shader.fs", read_file(ORVALIS_SOURCE_DIR "/examples/shader.fs"));
    // A channel image whose name a shell would split and run: the printed line must pass it
    // as one word and run nothing else.
    const std::string channel = "a b'c $HOME;touch PWNED.png";
    ASSERT_EQ(system(("convert -size 2x2 xc:red '" + dir_ + "/a b'\\''c $HOME;touch PWNED.png'")
                         .c_str()),
              0);
    start({"--channel", "0=" + channel}, dir_ + "/stdout.txt");
    drag_along_row(475, 80, 160);  // the "beat" slider's row: a panel value changed
    click_at(kImageX, kImageY);
    wait_for_frame();  // the click has taken the keyboard from the panel
    ASSERT_TRUE(xdotool("key space"));  // held, so the image on screen stays as it was shot
    // A resized window keeps resolution at 1280 x 720: the line must say so.
    ASSERT_TRUE(xdotool("windowsize " + std::to_string(window_) + " 800 600"));
    ASSERT_TRUE(wait_until([&] {
        int x = 0, y = 0, w = 0, h = 0;
        return window_geometry(window_, &x, &y, &w, &h) && w == 800 && h == 600;
    }));
    ASSERT_TRUE(xdotool("key F12"));
    const std::string said = stdout_lines(2);
    ASSERT_EQ(said.rfind("shot-0001.png\n  orvalis --render shot-0001.png --time ", 0), 0u) << said;
    EXPECT_NE(said.find(" --size 800x600 --set resolution=1280,720 --set beat="), std::string::npos)
        << said;
    EXPECT_EQ(close(), 0);
    // The printed line, run by a shell as it stands (into another name), makes the same image.
    std::string line = said.substr(said.find("orvalis "), said.rfind('\n') - said.find("orvalis "));
    line.replace(line.find("shot-0001.png"), 13, "again.png");
    write_file(dir_ + "/again.sh", "cd '" + dir_ + "' && '" ORVALIS_BINARY "'" + line.substr(7) + "\n");
    EXPECT_EQ(system(("sh '" + dir_ + "/again.sh' 2>'" + dir_ + "/render-err.txt'").c_str()), 0)
        << line << "\n" << read_file(dir_ + "/render-err.txt");
    EXPECT_EQ(access((dir_ + "/PWNED.png").c_str(), F_OK), -1) << line;
    const Image shot = read_png(dir_ + "/shot-0001.png"), again = read_png(dir_ + "/again.png");
    ASSERT_EQ(shot.width, 800);
    ASSERT_EQ(again.rgb.size(), shot.rgb.size());
    double difference = 0;
    for (size_t i = 0; i < shot.rgb.size(); ++i) difference += std::abs(shot.rgb[i] - again.rgb[i]);
    EXPECT_LT(difference / static_cast<double>(shot.rgb.size()), 0.5);
}

// The keyboard read by a JSON export's passes: Buffer A counts the presses of A (row 1, one
// frame each, however short the press), the image shows the count (red), Space held (green)
// and the time (blue), and at its left edge whether A is toggled on (red). Keys reach the shader from the start, not while the panel has the
// keyboard; Space goes to the shader, and with Ctrl holds time.
TEST_F(EndToEnd, TheKeyboardReachesTheShaderWhileTheImageHasIt) {
    const std::string keyboard = "{\"channel\": 0, \"ctype\": \"keyboard\", \"id\": 33}";
    const std::string buffer = "{\"channel\": 1, \"ctype\": \"buffer\", \"id\": 257}";
    write_file(dir_ + "/keys.json",
               shadertoy_json({{"buffer", "Buffer A", 257,
                                "void mainImage(out vec4 o, in vec2 p) { o = vec4(texelFetch(iChannel1, "
                                "ivec2(0), 0).x + texelFetch(iChannel0, ivec2(65, 1), 0).x, 0, 0, 1); }",
                                keyboard + ", " + buffer},
                               {"image", "Image", 0,
                                "void mainImage(out vec4 o, in vec2 p) { if (p.x < 40.0) { o = vec4("
                                "texelFetch(iChannel0, ivec2(65, 2), 0).x, 0, 0, 1); return; } "
                                "o = vec4(texelFetch(iChannel1, "
                                "ivec2(0), 0).x / 255.0, texelFetch(iChannel0, ivec2(32, 0), 0).x, "
                                "fract(iTime * 0.25), 1); }",
                                keyboard + ", " + buffer}}));
    start({"keys.json"});
    // The panel is up without the keyboard: its title is the plain one of a window without it.
    ASSERT_TRUE(wait_for_pixel(window_, kPanelTitleX, kPanelTitleY, Rgba{10, 10, 10, 255}, true, 6));
    move_pointer_to(kImageX, kImageY);  // where the keys go, with no window manager
    auto shown = [&] { return read_window_pixel(window_, kImageX, kImageY); };
    for (int press = 1; press <= 3; ++press) {
        ASSERT_TRUE(xdotool("key a"));
        EXPECT_TRUE(wait_until([&] { return shown().r == press; })) << "press " << press;
    }
    EXPECT_EQ(read_window_pixel(window_, 20, kImageY).r, 255) << "toggled by three presses";
    // Space held reaches the shader, and time runs on.
    ASSERT_TRUE(xdotool("keydown space"));
    EXPECT_TRUE(wait_until([&] { return shown().g == 255; }));
    const int time_then = shown().b;
    EXPECT_TRUE(wait_until([&] { return shown().b != time_then; })) << "time must run on";
    ASSERT_TRUE(xdotool("keyup space"));
    EXPECT_TRUE(wait_until([&] { return shown().g == 0; }));
    // The panel clicked has the keyboard: a press is not the shader's. The image clicked
    // takes it back.
    click_at(150, 95);  // the panel's first line of text
    wait_for_frame();
    ASSERT_TRUE(xdotool("key a"));
    wait_for_frame();
    wait_for_frame();
    EXPECT_EQ(shown().r, 3);
    click_at(kImageX, kImageY);
    wait_for_frame();
    ASSERT_TRUE(xdotool("key a"));
    EXPECT_TRUE(wait_until([&] { return shown().r == 4; }));
    EXPECT_EQ(read_window_pixel(window_, 20, kImageY).r, 0) << "toggled back by the fourth";
    // Ctrl+Space is the workbench's: time stands still, and the shader sees no Space.
    ASSERT_TRUE(xdotool("key ctrl+space"));
    wait_for_frame(true);
    const Rgba held = shown();
    usleep(1000000);
    wait_for_frame(true);
    EXPECT_TRUE(near_colour(shown(), held, 0)) << "time must stand still";
    EXPECT_EQ(held.g, 0);
    EXPECT_EQ(close(), 0);
}

// A buffer that counts the frames the window drew: F12's line replays them at the rate the
// window drew them and remakes the very image; with time held it says plainly that its image
// differs.
TEST_F(EndToEnd, F12RemakesAFeedbackImage) {
    // Buffer A adds 1 a frame; the image shows the count (red: its low byte, green: the next)
    // and a little of the time (blue).
    write_file(dir_ + "/count.json",
               "{\"Shader\": {\"renderpass\": ["
               "{\"type\": \"buffer\", \"name\": \"Buffer A\", \"code\": \"void mainImage(out vec4 o, in vec2 p) "
               "{ o = texelFetch(iChannel0, ivec2(p), 0) + vec4(1.0); }\", \"inputs\": [{\"channel\": 0, "
               "\"ctype\": \"buffer\", \"id\": 257}], \"outputs\": [{\"id\": 257, \"channel\": 0}]},"
               "{\"type\": \"image\", \"name\": \"Image\", \"code\": \"void mainImage(out vec4 o, in vec2 p) "
               "{ float n = texelFetch(iChannel0, ivec2(p), 0).x; o = vec4(mod(n, 256.0) / 255.0, "
               "floor(n / 256.0) / 255.0, fract(iTime * 0.1), 1); }\", \"inputs\": [{\"channel\": 0, "
               "\"ctype\": \"buffer\", \"id\": 257}], \"outputs\": []}]}}");
    start({"count.json"}, dir_ + "/stdout.txt");
    // Frames go by: waited for until the image has counted more than 10.
    ASSERT_TRUE(wait_until([&] {
        const Rgba counted = read_window_pixel(window_, kImageX, kImageY);
        return counted.r + 256 * counted.g > 10;
    }));
    click_at(kImageX, kImageY);
    ASSERT_TRUE(xdotool("key F12"));
    const std::string said = stdout_lines(2);
    ASSERT_EQ(said.rfind("shot-0001.png\n  orvalis --render shot-0001.png --time ", 0), 0u) << said;
    EXPECT_NE(said.find(" --first-frame "), std::string::npos) << said;
    EXPECT_NE(said.find(" --frames 1 "), std::string::npos) << said;
    // Held, the window's buffers stand still while its frames go on: the line says so.
    ASSERT_TRUE(xdotool("key space"));
    wait_for_frame(true);  // the key is seen before F12 comes
    ASSERT_TRUE(xdotool("key F12"));
    const std::string held = stdout_lines(5).substr(said.size());
    EXPECT_EQ(held.rfind("shot-0002.png\n  orvalis --render shot-0002.png --time ", 0), 0u) << held;
    EXPECT_NE(held.find("\n  (the buffers keep state, and this line replays them from t = 0 at 60 "
                        "frames a second to the same moment: "),
              std::string::npos)
        << held;
    EXPECT_NE(held.find("so its image differs)\n"), std::string::npos) << held;
    EXPECT_EQ(close(), 0);
    // The first line, run as it stands into another name, makes the same image.
    std::string line = said.substr(said.find("orvalis "), said.find('\n', said.find("orvalis ")) - said.find("orvalis "));
    line.replace(line.find("shot-0001.png"), 13, "again.png");
    write_file(dir_ + "/again.sh", "cd '" + dir_ + "' && '" ORVALIS_BINARY "'" + line.substr(7) + "\n");
    ASSERT_EQ(system(("sh '" + dir_ + "/again.sh' 2>'" + dir_ + "/render-err.txt'").c_str()), 0)
        << line << "\n" << read_file(dir_ + "/render-err.txt");
    const Image shot = read_png(dir_ + "/shot-0001.png"), again = read_png(dir_ + "/again.png");
    ASSERT_EQ(again.rgb.size(), shot.rgb.size());
    const Rgba counted = shot.at(640, 360);
    EXPECT_GT(counted.r + 256 * counted.g, 10) << "frames were drawn";
    for (int y = 0; y < shot.height; y += 37)
        for (int x = 0; x < shot.width; x += 37) {
            const Rgba a = shot.at(x, y), b = again.at(x, y);
            ASSERT_EQ(a.r, b.r) << x << "," << y << ": " << line;
            ASSERT_EQ(a.g, b.g) << x << "," << y;
            ASSERT_NEAR(a.b, b.b, 1) << x << "," << y;
        }
}

TEST_F(EndToEnd, AnAnnotatedUniformHasAControlWhoseValueF12Keeps) {
    // Fragmentarium's annotation: the control starts at 0.25, the image's red shows it.
    write_file(dir_ + "/shader.fs",
               "uniform float level; slider[0,0.25,1]\n"
               "void main(){ gl_FragColor = vec4(level, 0.0, 0.0, 1.0); }\n");
    start({}, dir_ + "/stdout.txt");
    ASSERT_TRUE(wait_for_pixel(window_, 640, 650, Rgba{64, 0, 0, 255}));
    // Ctrl-click on the control of the "2nd_Parameters" window (at the top right) and type.
    type_into_slider(window_, 1100, 57, "0.75");
    EXPECT_TRUE(wait_for_pixel(window_, 640, 650, Rgba{191, 0, 0, 255}));
    click_at(640, 650);
    wait_for_frame();  // the click has taken the keyboard from the controls
    ASSERT_TRUE(xdotool("key F12"));
    std::string said = stdout_lines(2);
    // (The Windows build ends its lines as Windows does.)
    said.erase(std::remove(said.begin(), said.end(), '\r'), said.end());
    EXPECT_NE(said.find(" --set level=0.75\n"), std::string::npos) << said;
    EXPECT_EQ(close(), 0);
    // The line makes the same image.
    std::string line = said.substr(said.find("orvalis "), said.rfind('\n') - said.find("orvalis "));
    line.replace(line.find("shot-0001.png"), 13, "again.png");
    write_file(dir_ + "/again.sh", "cd '" + dir_ + "' && '" ORVALIS_BINARY "'" + line.substr(7) + "\n");
    ASSERT_EQ(system(("sh '" + dir_ + "/again.sh' 2>/dev/null").c_str()), 0) << line;
    EXPECT_TRUE(near_colour(read_png(dir_ + "/again.png").at(10, 10), Rgba{191, 0, 0, 255}));
    EXPECT_TRUE(near_colour(read_png(dir_ + "/shot-0001.png").at(10, 10), Rgba{191, 0, 0, 255}));
}

TEST_F(EndToEnd, ValuesBesideTheShaderStartTheWindowAndPresetsAreSavedAndChosen) {
    // Blue the gain times tint's b; the values file starts gain at 0.5 and has a preset.
    write_file(dir_ + "/shader.fs",
               "uniform float gain; slider[0,0.25,1]\n"
               "uniform vec3 tint; color[0,0,1]\n"
               "void main(){ gl_FragColor = vec4(0.0, 0.0, gain * tint.b, 1.0); }\n");
    write_file(dir_ + "/shader.fs.values", "gain = 0.5\nnot a value\n[Dim]\ngain = 0.75\n");
    start({"--set", "tint=0,0,0.5"});
    ASSERT_TRUE(wait_for_pixel(window_, 640, 650, Rgba{0, 0, 64, 255}));
    // The controls' window is drawn (its first row, gain's slider, shows).
    ASSERT_TRUE(wait_until([&] { return row_shows_slider_grab(window_, 57, 940, 1260); }));
    // The values are saved under a name typed beside "Save preset".
    click_at(1054, 152);
    wait_for_frame();  // the field has the keyboard
    ASSERT_TRUE(xdotool("type Quarter"));
    wait_for_frame();
    click_at(1209, 152);
    EXPECT_TRUE(wait_until([&] {
        return read_file(dir_ + "/shader.fs.values").find("[Quarter]") != std::string::npos;
    }));
    // Chosen from the list, the preset "Dim" gives tint its default: 0.75 * 1.
    click_at(1054, 129);
    wait_for_frame();  // the list is open
    click_at(1000, 152);  // the first name in the list
    EXPECT_TRUE(wait_for_pixel(window_, 640, 650, Rgba{0, 0, 191, 255}));
    EXPECT_EQ(close(), 0);
    // The window wrote what it changed and kept the rest: the line it cannot read, the
    // preset it had, the one saved.
    EXPECT_EQ(read_file(dir_ + "/shader.fs.values"),
              "gain = 0.75\nnot a value\n\n[Dim]\ngain = 0.75\n\n[Quarter]\ngain = 0.5\ntint = 0,0,0.5\n");
    EXPECT_NE(read_file(dir_ + "/stderr.txt").find("shader.fs.values:2: warning: "), std::string::npos);
}

TEST_F(EndToEnd, F12WithEveryNumberTakenSaysSoAndWritesNothing) {
    write_file(dir_ + "/shader.fs", kRed);
    for (int number = 1; number < 100000; ++number) {
        char name[32];
        snprintf(name, sizeof name, "/shot-%04d.png", number);
        const int fd = open((dir_ + name).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    start();
    ASSERT_TRUE(wait_for_pixel(window_, 1000, 600, kRedPixel));
    click_at(kImageX, kImageY);
    wait_for_frame();
    ASSERT_TRUE(xdotool("key F12"));
    const std::string expected =
        "orvalis: shot-0001.png to shot-99999.png are all taken: nothing saved\n";
    wait_until([&] { return stderr_text() == expected; });
    EXPECT_EQ(stderr_text(), expected);
    EXPECT_EQ(close(), 0);
    EXPECT_EQ(access((dir_ + "/shot.png").c_str(), F_OK), -1);
    EXPECT_EQ(read_file(dir_ + "/shot-0001.png"), "");
}

TEST_F(EndToEnd, AShaderNamedOnTheCommandLineIsBuiltWatchedAndNamed) {
    write_file(dir_ + "/scene.frag", kRed);  // and no shader.fs at all
    start({"--watch", "scene.frag"}, dir_ + "/stdout.txt");
    ASSERT_TRUE(wait_for_pixel(window_, 1000, 600, kRedPixel));
    write_file(dir_ + "/scene.frag", "void main(){gl_FragColor=vec4(nope);}\n");
    const std::string expected = "scene.frag:1:31: error: `nope' undeclared\n";
    wait_until([&] { return stderr_text().rfind(expected, 0) == 0; });
    EXPECT_EQ(stderr_text().rfind(expected, 0), 0u) << stderr_text();
    write_file(dir_ + "/scene.frag", kGreen);
    EXPECT_TRUE(wait_for_pixel(window_, 1000, 600, kGreenPixel));
    // F12's line names the shader too.
    click_at(kImageX, kImageY);
    wait_for_frame();
    ASSERT_TRUE(xdotool("key F12"));
    const std::string said = stdout_lines(2);
    EXPECT_NE(said.find(" scene.frag\n"), std::string::npos) << said;
    EXPECT_EQ(close(), 0);
}

TEST_F(EndToEnd, PanelPlaceIsKeptInImguiIniAcrossRuns) {
    write_file("shader.fs", kRed);
    start();
    ASSERT_TRUE(wait_for_pixel(window_, 1000, 600, kRedPixel));
    drag_along_row(68, 150, 450);  // the panel's title bar, 300 pixels to the right
    ASSERT_TRUE(wait_for_pixel(window_, kPanelTitleX + 300, kPanelTitleY, kPanelTitle, true, 6));
    EXPECT_EQ(close(), 0);
    const std::string ini = read_file(dir_ + "/imgui.ini");
    EXPECT_NE(ini.find("[Window][1st_Parameters]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Pos=360,60"), std::string::npos) << ini;

    start();
    ASSERT_TRUE(wait_for_pixel(window_, 1000, 600, kRedPixel));
    EXPECT_TRUE(wait_for_pixel(window_, 450, 300, kRedPixel, false));
    EXPECT_TRUE(near_colour(read_window_pixel(window_, 150, 300), kRedPixel));  // moved away
    EXPECT_EQ(close(), 0);
}

TEST_F(EndToEnd, HeldRWithMissingFileReportsOnceAndStopsWithTheBox) {
    write_file("shader.fs", kRed);
    start();
    ASSERT_TRUE(wait_for_pixel(window_, 1000, 600, kRedPixel));
    remove("shader.fs");
    ASSERT_TRUE(xdotool("keydown r"));
    // The reload's box takes the focus, and the workbench takes that as the key's release.
    ASSERT_NE(find_window("shader_error", kScreenWaitSeconds), 0u);
    ASSERT_TRUE(xdotool("keyup r"));
    ASSERT_TRUE(dismiss_error_box(false));
    usleep(1000000);
    EXPECT_EQ(find_window("shader_error", 0.5), 0u);  // no further reloads
    EXPECT_EQ(close(), 0);
    EXPECT_EQ(stderr_text(), "shader.fs: No such file or directory\n");
}

TEST_F(EndToEnd, ResizeChangesTheViewportWhileResolutionStays) {
    // Green left of resolution.x / 2, blue right of it.
    write_file("shader.fs",
               "uniform vec2 resolution;void main(){gl_FragColor=gl_FragCoord.x<resolution.x*0.5?"
               "vec4(0.0,1.0,0.0,1.0):vec4(0.0,0.0,1.0,1.0);}");
    start();
    ASSERT_TRUE(wait_for_pixel(window_, 1000, 600, Rgba{0, 0, 255, 255}));
    ASSERT_TRUE(xdotool("windowsize " + std::to_string(window_) + " 800 600"));
    // The image fills the smaller window, split at 640 as for a 1280-wide resolution.
    EXPECT_TRUE(wait_for_pixel(window_, 790, 590, Rgba{0, 0, 255, 255}));
    EXPECT_TRUE(wait_for_pixel(window_, 630, 590, kGreenPixel));
    EXPECT_TRUE(wait_for_pixel(window_, 650, 590, Rgba{0, 0, 255, 255}));
    EXPECT_EQ(close(), 0);
}

TEST_F(EndToEnd, DraggingTheBeatSliderChangesTheImage) {
    // Brightness shows beat: 0.5 + beat / 16.
    write_file("shader.fs", "uniform int beat;void main(){"
                            "gl_FragColor=vec4(vec3(0.5+float(beat)/16.0),1.0);}");
    start();
    const Rgba beat_one{143, 143, 143, 255};
    ASSERT_TRUE(wait_for_pixel(window_, 1000, 600, beat_one));
    ASSERT_TRUE(wait_for_pixel(window_, 150, 300, beat_one, false));  // the panel is up
    drag_along_row(475, 80, 600);  // the "beat" slider's row, past its right end
    EXPECT_TRUE(wait_for_pixel(window_, 1000, 600, Rgba{255, 255, 255, 255}));  // beat 8
    EXPECT_EQ(close(), 0);
}

TEST_F(EndToEnd, SpecialOrHugeImguiIniIsLeftAloneAndTheStartGoesOn) {
    write_file("shader.fs", kRed);
    struct Case {
        const char* name;
        void (*make)();
        const char* message;
    } cases[] = {
        {"fifo", [] { ASSERT_EQ(mkfifo("imgui.ini", 0644), 0); },
         "imgui.ini: not a regular file; panel settings are neither loaded nor saved\n"},
        {"huge",
         [] {
             std::string sections;
             for (int i = 0; sections.size() < (1u << 20); ++i)
                 sections += "[Window][w" + std::to_string(i) + "]\nPos=1,1\nSize=9,9\n\n";
             write_file("imgui.ini", sections);
         },
         "imgui.ini: larger than 65536 bytes; panel settings are neither loaded nor saved\n"},
    };
    for (const Case& c : cases) {
        remove("imgui.ini");
        c.make();
        struct stat before {};
        ASSERT_EQ(stat("imgui.ini", &before), 0);
        start();
        EXPECT_TRUE(wait_for_pixel(window_, 1000, 600, kRedPixel)) << c.name;
        EXPECT_TRUE(wait_for_pixel(window_, 150, 300, kRedPixel, false)) << c.name;  // panel
        drag_along_row(68, 150, 450);  // a change the library would want to save
        EXPECT_EQ(close(), 0) << c.name;
        EXPECT_EQ(stderr_text(), c.message) << c.name;
        struct stat after {};
        ASSERT_EQ(stat("imgui.ini", &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
        EXPECT_EQ(after.st_size, before.st_size) << c.name;
        EXPECT_EQ(after.st_mtime, before.st_mtime) << c.name;
    }
}

TEST_F(EndToEnd, GarbageOrUnreadableImguiIniDoesNotStopTheStart) {
    write_file("shader.fs", kRed);
    for (const char* kind : {"garbage", "unreadable"}) {
        if (std::string(kind) == "garbage") {
            std::string bytes;
            for (int i = 0; i < 5000; ++i) bytes += static_cast<char>((i * 7919) & 0xFF);
            write_file("imgui.ini", bytes + "\n[Window][1st_Parameters]\nPos=nonsense\n");
        } else {
            remove("imgui.ini");
            mkdir("imgui.ini", 0755);  // a directory cannot be read as a file, even by root
        }
        start();
        EXPECT_TRUE(wait_for_pixel(window_, 1000, 600, kRedPixel)) << kind;
        EXPECT_TRUE(wait_for_pixel(window_, 150, 300, kRedPixel, false)) << kind;  // panel
        EXPECT_EQ(close(), 0) << kind;
    }
}

}  // namespace

namespace {

// Losing the X server (a session that ends, an SSH connection that drops) ends the workbench
// at once with Xlib's line and status 1, also while a file watch runs. Each run gets an X
// server of its own, which the script ends once the window is up.
TEST(DisplayLoss, EndsTheWorkbenchPromptlyInEveryMode) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", "void main(){gl_FragColor=vec4(1.0);}");
    for (const std::string mode : {"", "--watch"}) {
        const std::string script =
            "cd '" + dir + "' && '" ORVALIS_BINARY "' " + mode + " 2>err.txt & pid=$!\n"
            "for i in $(seq 600); do xdotool search --name 'ImGui\\+demoscene' >/dev/null 2>&1 && break; sleep 0.1; done\n"
            "pkill -f \"^Xvfb $DISPLAY \"\n"
            "for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
            "kill -0 $pid 2>/dev/null && { kill -9 $pid; echo hung >'" + dir + "/status.txt'; exit 0; }\n"
            "wait $pid; echo $? >'" + dir + "/status.txt'\n";
        write_file(dir + "/lose.sh", script);
        system(("timeout 120 '" ORVALIS_SOURCE_DIR "/scripts/with-x-server' sh '" + dir +
                "/lose.sh' >/dev/null 2>&1")
                   .c_str());
        EXPECT_EQ(read_file(dir + "/status.txt"), "1\n") << mode;
        EXPECT_EQ(read_file(dir + "/err.txt").rfind("X connection to ", 0), 0u)
            << mode << ": " << read_file(dir + "/err.txt");
    }
}

}  // namespace
