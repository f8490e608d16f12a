// The values file as windows use it, driven as a user would (real X input through xdotool,
// real processes): two windows on one shader, the values a window starts from, and a values
// file that is no regular file.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kTitle[] = "ImGui+demoscene example";
// Red f3, green f4; the controls window lists f3 then f4 at the top right.
const char kShader[] =
    "uniform float f3; slider[0,0.25,1]\n"
    "uniform float f4; slider[0,0.5,1]\n"
    "void main(){ gl_FragColor = vec4(f3, f4, 0.0, 1.0); }\n";
const int kF3Row = 57;
const int kF4Row = 80;
const int kControlX = 1100;

struct Workbench {
    int pid = 0;
    unsigned long window = 0;
};

class ValuesWindows : public testing::Test {
protected:
    void SetUp() override { dir_ = enter_temp_dir(); }
    void TearDown() override {
        for (Workbench& workbench : open_)
            if (workbench.pid > 0) {
                send_close_request(workbench.window);
                wait_process(workbench.pid, 10);
            }
    }
    // Starts a workbench with its stderr in err_name and waits for its window.
    Workbench start(const std::vector<std::string>& args, const std::string& err_name = "err.txt") {
        Workbench workbench;
        workbench.pid = start_process(ORVALIS_BINARY, dir_, dir_ + "/" + err_name, true, args);
        workbench.window = find_window(kTitle, 30, workbench.pid);
        open_.push_back(workbench);
        return workbench;
    }
    // Closes it as a window manager would; its exit status.
    int close(const Workbench& workbench) {
        send_close_request(workbench.window);
        const int status = wait_process(workbench.pid, 30);
        for (Workbench& open : open_)
            if (open.pid == workbench.pid) open.pid = 0;
        return status;
    }
    // Gives the window the keyboard: with no window manager, the window made last has it. A
    // window not shown yet cannot take it: tried again until it can.
    void focus(const Workbench& workbench) {
        bool focused = false;
        for (int i = 0; i < 100 && !focused; ++i) {
            focused = xdotool("windowfocus " + std::to_string(workbench.window));
            if (!focused) usleep(100000);
        }
        ASSERT_TRUE(focused);
        usleep(300000);
    }
    // Types a value into the control on row y, as a ctrl-click and the keyboard do. Each step
    // waits for a few frames of two software-drawn windows on a busy machine.
    void type_value(const Workbench& workbench, int y, const std::string& value) {
        focus(workbench);
        int wx = 0, wy = 0, w = 0, h = 0;
        ASSERT_TRUE(window_geometry(workbench.window, &wx, &wy, &w, &h));
        ASSERT_TRUE(xdotool("mousemove " + std::to_string(wx + kControlX) + " " + std::to_string(wy + y)));
        usleep(500000);
        ASSERT_TRUE(xdotool("keydown ctrl"));
        usleep(200000);
        ASSERT_TRUE(xdotool("click 1"));
        usleep(200000);
        ASSERT_TRUE(xdotool("keyup ctrl"));
        usleep(500000);
        ASSERT_TRUE(xdotool("key ctrl+a"));
        usleep(300000);
        ASSERT_TRUE(xdotool("type --delay 100 " + value));
        usleep(300000);
        ASSERT_TRUE(xdotool("key Return"));
        usleep(300000);
        // Off the control, onto the image.
        ASSERT_TRUE(xdotool("mousemove " + std::to_string(wx + 640) + " " + std::to_string(wy + 200)));
    }
    // Waits until the values file reads text; what it reads then.
    std::string wait_for_values(const std::string& text) {
        std::string now;
        for (int i = 0; i < 200; ++i) {
            now = read_file(dir_ + "/shader.fs.values");
            if (now == text) break;
            usleep(50000);
        }
        return now;
    }

    std::string dir_;
    std::vector<Workbench> open_;
};

TEST_F(ValuesWindows, TwoWindowsOnOneShaderKeepEachOthersValuesAndTheLaterChangeWins) {
    write_file(dir_ + "/shader.fs", kShader);
    write_file(dir_ + "/shader.fs.values", "# by hand\n[Kept]\nf3 = 0.1\n");
    const Workbench a = start({}, "a-err.txt");
    const Workbench b = start({}, "b-err.txt");
    ASSERT_NE(a.window, 0u);
    ASSERT_NE(b.window, 0u);
    // B lower down, so that both windows' controls show.
    ASSERT_TRUE(xdotool("windowmove " + std::to_string(b.window) + " 0 360"));
    usleep(500000);
    type_value(b, kF4Row, "0.871");
    EXPECT_EQ(wait_for_values("# by hand\nf4 = 0.871\n\n[Kept]\nf3 = 0.1\n"),
              "# by hand\nf4 = 0.871\n\n[Kept]\nf3 = 0.1\n");
    // A read the file before B wrote it, and changes only what it changed.
    type_value(a, kF3Row, "0.768");
    EXPECT_EQ(wait_for_values("# by hand\nf4 = 0.871\nf3 = 0.768\n\n[Kept]\nf3 = 0.1\n"),
              "# by hand\nf4 = 0.871\nf3 = 0.768\n\n[Kept]\nf3 = 0.1\n");
    // The same name changed in both: the later change is what the file keeps.
    type_value(a, kF4Row, "0.125");
    EXPECT_EQ(wait_for_values("# by hand\nf4 = 0.125\nf3 = 0.768\n\n[Kept]\nf3 = 0.1\n"),
              "# by hand\nf4 = 0.125\nf3 = 0.768\n\n[Kept]\nf3 = 0.1\n");
    type_value(b, kF3Row, "0.5");
    EXPECT_EQ(wait_for_values("# by hand\nf4 = 0.125\nf3 = 0.5\n\n[Kept]\nf3 = 0.1\n"),
              "# by hand\nf4 = 0.125\nf3 = 0.5\n\n[Kept]\nf3 = 0.1\n");
    // Closing writes nothing more: neither window has a change the file lacks.
    EXPECT_EQ(close(a), 0);
    EXPECT_EQ(close(b), 0);
    EXPECT_EQ(read_file(dir_ + "/shader.fs.values"), "# by hand\nf4 = 0.125\nf3 = 0.5\n\n[Kept]\nf3 = 0.1\n");
    EXPECT_EQ(read_file(dir_ + "/a-err.txt"), "");
    EXPECT_EQ(read_file(dir_ + "/b-err.txt"), "");
}

TEST_F(ValuesWindows, StartingValuesAreNoChangeOfTheFile) {
    write_file(dir_ + "/shader.fs", kShader);
    const std::string saved = "f3 = 0.9\nf4 = 0.75\n\n[Look]\nf3 = 0.1\n";
    struct Case {
        std::vector<std::string> args;
        const char* values;  // the file before and after; null for none
    } cases[] = {
        {{"--set", "f3=0.3"}, saved.c_str()},
        {{"--preset", "Look"}, saved.c_str()},
        {{"--preset", "Look", "--set", "f4=0"}, saved.c_str()},
        {{"--set", "f3=0.3"}, nullptr},  // a clean folder stays clean
    };
    for (const Case& c : cases) {
        remove((dir_ + "/shader.fs.values").c_str());
        if (c.values) write_file(dir_ + "/shader.fs.values", c.values);
        const Workbench workbench = start(c.args);
        ASSERT_NE(workbench.window, 0u);
        usleep(1000000);
        EXPECT_EQ(close(workbench), 0);
        struct stat info {};
        if (c.values) EXPECT_EQ(read_file(dir_ + "/shader.fs.values"), c.values) << c.args[1];
        else EXPECT_NE(stat((dir_ + "/shader.fs.values").c_str(), &info), 0) << "no file is made";
    }
    // A value the user changes is written into what the file holds: f4 is kept though the
    // window started from the preset.
    write_file(dir_ + "/shader.fs.values", saved);
    const Workbench workbench = start({"--preset", "Look"});
    type_value(workbench, kF3Row, "0.2");
    EXPECT_EQ(wait_for_values("f3 = 0.2\nf4 = 0.75\n\n[Look]\nf3 = 0.1\n"), "f3 = 0.2\nf4 = 0.75\n\n[Look]\nf3 = 0.1\n");
    EXPECT_EQ(close(workbench), 0);
}

TEST_F(ValuesWindows, AValuesFileThatIsNoRegularFileIsRefusedWithoutBlocking) {
    write_file(dir_ + "/shader.fs", kShader);
    ASSERT_EQ(mkfifo((dir_ + "/shader.fs.values").c_str(), 0644), 0);
    const Workbench workbench = start({});
    ASSERT_NE(workbench.window, 0u);
    type_value(workbench, kF3Row, "1");
    // The window goes on drawing with the value, and closes at once.
    bool red = false;
    for (int i = 0; i < 200 && !red; ++i) {
        red = near_colour(read_window_pixel(workbench.window, 640, 650), Rgba{255, 128, 0, 255}, 30);
        usleep(50000);
    }
    EXPECT_TRUE(red);
    usleep(500000);
    EXPECT_EQ(close(workbench), 0);
    struct stat info {};
    ASSERT_EQ(stat((dir_ + "/shader.fs.values").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // One message, from the start; the writes say nothing more.
    EXPECT_EQ(read_file(dir_ + "/err.txt"),
              "orvalis: shader.fs.values: not a regular file; values are neither read from it nor "
              "written to it\n");
}

}  // namespace
