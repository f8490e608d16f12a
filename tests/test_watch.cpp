// Reload on save (--watch) and the command line: the watcher inside the real frame loop, and
// the built program started with options, saved into by every style an editor uses.
#include "app/app.h"
#include "platform/file_watch.h"
#include "tests/test_support.h"
#include "controls/reload_controls.h"
#include "render/shader_program.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// A shader filling the window with (level, 255 - level, 0).
std::string shader_of_level(int level) {
    const std::string red = std::to_string(level) + ".0/255.0";
    const std::string green = std::to_string(255 - level) + ".0/255.0";
    return "void main(){gl_FragColor=vec4(" + red + "," + green + ",0.0,1.0);}";
}
Rgba colour_of_level(int level) { return Rgba{level, 255 - level, 0, 255}; }

// ---- the watcher in the frame loop ------------------------------------------------------

class WatchLoop : public testing::Test {
protected:
    void SetUp() override {
        enter_temp_dir();
        record_message_boxes();
        write_file("shader.fs", shader_of_level(0));
        ASSERT_TRUE(file_watch_start("shader.fs"));
        g_keep_last_good = true;  // as --watch runs it
        window_ = start_workbench(params_);
        ASSERT_NE(window_, nullptr);
        frames(2);
    }
    void TearDown() override {
        stop_workbench();
        file_watch_stop();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) run_frame(window_, params_);
    }
    int rebuilds_over(int n) { return count_rebuilds(window_, params_, n); }
    Rgba image() { return read_window_pixel(x11_window_of(window_), 900, 500); }

    GLFWwindow* window_ = nullptr;
    ShaderParams params_;
};

TEST_F(WatchLoop, BurstOfSavesMakesFewRebuildsAndEndsOnTheLastContent) {
    int rebuilds = 0;
    for (int i = 1; i <= 50; ++i) {
        write_file("shader.fs", shader_of_level(i * 5));
        if (i % 10 == 0) rebuilds += rebuilds_over(1);  // a frame start every ten saves
    }
    rebuilds += rebuilds_over(3);
    EXPECT_EQ(rebuilds, 5);
    EXPECT_TRUE(near_colour(image(), colour_of_level(250)));
    EXPECT_TRUE(g_recorded_boxes.empty());
}

TEST_F(WatchLoop, HalfWrittenFileIsNeverReadAndDeletedFileRebuildsNothing) {
    const std::string next = shader_of_level(200);
    FILE* file = fopen("shader.fs", "wb");  // an editor writing in place, slowly
    ASSERT_NE(file, nullptr);
    fwrite(next.data(), 1, next.size() / 2, file);
    fflush(file);
    EXPECT_EQ(rebuilds_over(3), 0);
    fwrite(next.data() + next.size() / 2, 1, next.size() - next.size() / 2, file);
    fclose(file);
    EXPECT_EQ(rebuilds_over(3), 1);
    EXPECT_TRUE(near_colour(image(), colour_of_level(200)));

    // Deleted and at once created again, as some editors save, with a frame between: no news.
    testing::internal::CaptureStderr();
    remove("shader.fs");
    frames(1);
    write_file("shader.fs", shader_of_level(200));
    frames(3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A deleted file: the image stays and, once it has stayed gone a moment (an editor that
    // deletes and creates leaves it gone for less), the error window says so, once, until it
    // is back.
    remove("shader.fs");
    testing::internal::CaptureStderr();
    int rebuilds = 0;
    for (int i = 0; i < 20; ++i) {
        rebuilds += rebuilds_over(1);
        usleep(25000);
    }
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "shader.fs: No such file or directory\n");
    EXPECT_EQ(error_window_text(), "shader.fs: No such file or directory\n");
    EXPECT_TRUE(near_colour(image(), colour_of_level(200)));
    write_file("shader.fs", shader_of_level(100));
    testing::internal::CaptureStderr();
    EXPECT_EQ(rebuilds_over(3), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "shader.fs: builds again\n");
    EXPECT_EQ(error_window_text(), "");
    EXPECT_TRUE(near_colour(image(), colour_of_level(100)));
    EXPECT_TRUE(g_recorded_boxes.empty());
}

TEST_F(WatchLoop, SaveThatDoesNotBuildKeepsTheLastImageAndOpensNoBox) {
    const GLuint good = g_program;
    testing::internal::CaptureStderr();
    write_file("shader.fs", "void main(){\n\tgl_FragColor=vec4(oops);\n}\n");
    frames(5);
    // Once, on the terminal; in the window with the line and a caret under the column.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "shader.fs:2:20: error: `oops' undeclared\n"
              "shader.fs:2:15: error: cannot construct `vec4' from a non-numeric data type\n");
    EXPECT_TRUE(g_recorded_boxes.empty());
    EXPECT_EQ(g_program, good);
    EXPECT_TRUE(near_colour(image(), colour_of_level(0)));
    EXPECT_EQ(error_window_text(), "shader.fs:2:20: error: `oops' undeclared\n"
                                   "   gl_FragColor=vec4(oops);\n"
                                   "                     ^\n"
                                   "shader.fs:2:15: error: cannot construct `vec4' from a non-numeric data type\n"
                                   "   gl_FragColor=vec4(oops);\n"
                                   "                ^\n");
    // A link failure too.
    write_file("shader.fs", "vec4 colour();\nvoid main(){gl_FragColor=colour();}\n");
    frames(3);
    EXPECT_EQ(error_window_text(), "shader.fs: error: unresolved reference to function `colour'\n");
    EXPECT_EQ(g_program, good);
    write_file("shader.fs", shader_of_level(50));
    frames(2);
    EXPECT_TRUE(g_recorded_boxes.empty());
    EXPECT_EQ(error_window_text(), "");
    EXPECT_TRUE(near_colour(image(), colour_of_level(50)));
}

TEST_F(WatchLoop, SavesOfIncludesAndPassFilesRebuildAndABrokenPassKeepsTheLastSet) {
    // The other files of a shader are looked at by their size and time: a save counts once
    // the file has stayed the same a moment.
    auto settle = [this] {
        frames(1);
        usleep(250 * 1000);
        frames(3);
    };
    auto level_of = [](int level) {
        return "vec4 level() { return vec4(" + std::to_string(level) + ".0/255.0, " +
               std::to_string(255 - level) + ".0/255.0, 0.0, 1.0); }\n";
    };
    write_file("common.glsl", level_of(10));
    write_file("shader.fs", "#include \"common.glsl\"\nvoid main(){gl_FragColor=level();}\n");
    settle();
    EXPECT_TRUE(near_colour(image(), colour_of_level(10)));
    write_file("common.glsl", level_of(60));
    settle();
    EXPECT_TRUE(near_colour(image(), colour_of_level(60)));

    // A buffer pass drawn from its own file, read by the image.
    write_file("buffer.glsl", "#include \"common.glsl\"\nvoid main(){gl_FragColor=level();}\n");
    write_file("shader.fs", "#iChannel0 \"file://buffer.glsl\"\n"
                            "void main(){gl_FragColor=texture(iChannel0, vec2(0.5));}\n");
    settle();
    EXPECT_TRUE(near_colour(image(), colour_of_level(60)));
    const GLuint good = g_program;
    write_file("buffer.glsl", "void main(){\n  gl_FragColor=vec4(oops);\n}\n");
    settle();
    EXPECT_EQ(g_program, good);
    EXPECT_TRUE(near_colour(image(), colour_of_level(60)));
    EXPECT_EQ(error_window_text().compare(0, 38, "buffer.glsl:2:23: error: `oops' undecl"), 0)
        << error_window_text();
    write_file("buffer.glsl", "#include \"common.glsl\"\nvoid main(){gl_FragColor=level();}\n");
    write_file("common.glsl", level_of(120));
    settle();
    EXPECT_EQ(error_window_text(), "");
    EXPECT_TRUE(near_colour(image(), colour_of_level(120)));
    EXPECT_TRUE(g_recorded_boxes.empty());
}

TEST(WatchExport, SavesOfIncludesOfItsPassesRebuild) {
    // An export whose Common and Buffer A both include inc.glsl: a save of inc.glsl alone
    // reaches the image.
    enter_temp_dir();
    record_message_boxes();
    auto level_of = [](int level) {
        return "vec4 level() { return vec4(" + std::to_string(level) + ".0/255.0, " +
               std::to_string(255 - level) + ".0/255.0, 0.0, 1.0); }\n";
    };
    write_file("inc.glsl", level_of(10));
    write_file("s.json",
               "{\"renderpass\": ["
               "{\"type\": \"common\", \"code\": \"#include \\\"inc.glsl\\\"\\n\"},"
               "{\"type\": \"buffer\", \"name\": \"Buffer A\", \"code\": \"#include \\\"inc.glsl\\\"\\n"
               "void mainImage(out vec4 o, in vec2 p) { o = level(); }\", \"outputs\": [{\"id\": 257}]},"
               "{\"type\": \"image\", \"code\": \"void mainImage(out vec4 o, in vec2 p) { "
               "o = texture(iChannel0, vec2(0.5)); }\", \"inputs\": [{\"channel\": 0, \"ctype\": \"buffer\", "
               "\"id\": 257}]}]}");
    g_shader_file = "s.json";
    ASSERT_TRUE(file_watch_start("s.json"));
    g_keep_last_good = true;
    ShaderParams params;
    GLFWwindow* window = start_workbench(params);
    ASSERT_NE(window, nullptr);
    auto settle = [&] {
        run_frame(window, params);
        usleep(250 * 1000);
        for (int i = 0; i < 3; ++i) run_frame(window, params);
    };
    auto image = [&] { return read_window_pixel(x11_window_of(window), 900, 500); };
    settle();
    EXPECT_TRUE(near_colour(image(), colour_of_level(10))) << error_window_text();
    write_file("inc.glsl", level_of(90));
    settle();
    EXPECT_TRUE(near_colour(image(), colour_of_level(90))) << error_window_text();
    // A broken include is said in the error window at its place; the last image stays.
    write_file("inc.glsl", "vec4 level() {\n  return vec4(oops);\n}\n");
    settle();
    EXPECT_TRUE(near_colour(image(), colour_of_level(90)));
    EXPECT_EQ(error_window_text().compare(0, 13, "inc.glsl:2:15"), 0) << error_window_text();
    write_file("inc.glsl", level_of(170));
    settle();
    EXPECT_EQ(error_window_text(), "");
    EXPECT_TRUE(near_colour(image(), colour_of_level(170)));
    EXPECT_TRUE(g_recorded_boxes.empty());
    stop_workbench();
    file_watch_stop();
}

double seconds_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

TEST_F(WatchLoop, TwoSavesATenthOfASecondApartBothReachTheScreen) {
    bool seen[2] = {false, false};
    for (int save = 0; save < 2; ++save) {
        write_file("shader.fs", shader_of_level(save == 0 ? 120 : 240));
        const double until = seconds_now() + 0.1;
        while (seconds_now() < until) {
            frames(1);
            if (near_colour(image(), colour_of_level(save == 0 ? 120 : 240))) seen[save] = true;
        }
    }
    EXPECT_TRUE(seen[0]);
    EXPECT_TRUE(seen[1]);
}

// Runs frames while a shell script (another process, as an editor or a build is) writes.
void frames_while(WatchLoop* loop, const std::string& script, std::function<void()> frame) {
    const int pid = start_process("/bin/sh", ".", "sh-err.txt", true, {"-c", script});
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) frame();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file("sh-err.txt");
    (void)loop;
}

TEST_F(WatchLoop, QuickAndSlowWritersAreNeverReadHalfWay) {
    // 200 quick in-place saves, each valid once written.
    write_file("gen.sh", "i=0; while [ $i -lt 200 ]; do i=$((i+1)); printf '%s' \"" +
                             shader_of_level(1) + "\" > shader.fs; done\n");
    frames_while(this, ". ./gen.sh", [&] { frames(1); });
    frames(3);
    EXPECT_TRUE(g_recorded_boxes.empty()) << g_recorded_boxes.front().text;
    EXPECT_TRUE(near_colour(image(), colour_of_level(1)));

    // One whole save, then at once a slow one written in place over half a second.
    const std::string slow = shader_of_level(200);
    write_file("first.txt", shader_of_level(100));
    write_file("half1.txt", slow.substr(0, slow.size() / 2));
    write_file("half2.txt", slow.substr(slow.size() / 2));
    frames_while(this, "cat first.txt > shader.fs; { cat half1.txt; sleep 0.5; cat half2.txt; } > shader.fs",
                 [&] { frames(1); });
    frames(3);
    EXPECT_TRUE(g_recorded_boxes.empty()) << g_recorded_boxes.front().text;
    EXPECT_TRUE(near_colour(image(), colour_of_level(200)));
}

TEST_F(WatchLoop, LostEventsCountAsAPossibleSave) {
    // Far more events than the kernel queues (16384 by default): the queue overflows, and the
    // save made in the middle of it is lost with the rest.
    mkdir("many", 0755);
    const int kFiles = 20000;
    for (int i = 0; i < kFiles / 2; ++i) write_file("x" + std::to_string(i), "");
    write_file("shader.fs", shader_of_level(90));
    for (int i = kFiles / 2; i < kFiles; ++i) write_file("x" + std::to_string(i), "");
    EXPECT_EQ(rebuilds_over(3), 1);
    EXPECT_TRUE(near_colour(image(), colour_of_level(90)));
    // An overflow with the file as it was rebuilds nothing.
    for (int i = 0; i < kFiles; ++i) remove(("x" + std::to_string(i)).c_str());
    EXPECT_EQ(rebuilds_over(3), 0);
    EXPECT_TRUE(g_recorded_boxes.empty());
}

TEST_F(WatchLoop, EveryLinkOfAChainIsFollowedAndOnlyFilesAreSaves) {
    // shader.fs -> a/l2 -> b/x.fs; then the middle link is pointed at c/y.fs.
    for (const char* folder : {"a", "b", "c"}) mkdir(folder, 0755);
    write_file("b/x.fs", shader_of_level(30));
    write_file("c/y.fs", shader_of_level(60));
    ASSERT_EQ(symlink("../b/x.fs", "a/l2"), 0);
    ASSERT_EQ(remove("shader.fs"), 0);
    ASSERT_EQ(symlink("a/l2", "shader.fs"), 0);
    ASSERT_TRUE(file_watch_start("shader.fs"));
    write_file("b/x.fs", shader_of_level(40));
    EXPECT_EQ(rebuilds_over(3), 1);
    EXPECT_TRUE(near_colour(image(), colour_of_level(40)));
    ASSERT_EQ(symlink("../c/y.fs", "a/l2.new"), 0);  // as ln -sfn does it
    ASSERT_EQ(rename("a/l2.new", "a/l2"), 0);
    EXPECT_EQ(rebuilds_over(3), 1);
    EXPECT_TRUE(near_colour(image(), colour_of_level(60)));
    write_file("c/y.fs", shader_of_level(70));
    EXPECT_EQ(rebuilds_over(3), 1);
    EXPECT_TRUE(near_colour(image(), colour_of_level(70)));
    write_file("b/x.fs", shader_of_level(45));  // no longer on the chain
    EXPECT_EQ(rebuilds_over(3), 0);

    // A dangling link is no save; its target, once written, is.
    ASSERT_EQ(remove("shader.fs"), 0);
    ASSERT_EQ(symlink("later/t.fs", "shader.fs"), 0);
    mkdir("later", 0755);
    EXPECT_EQ(rebuilds_over(3), 0);
    write_file("later/t.fs", shader_of_level(80));
    EXPECT_EQ(rebuilds_over(3), 1);
    EXPECT_TRUE(near_colour(image(), colour_of_level(80)));

    // A folder under the name is no save either.
    ASSERT_EQ(remove("shader.fs"), 0);
    ASSERT_EQ(mkdir("shader.fs", 0755), 0);
    EXPECT_EQ(rebuilds_over(3), 0);
    EXPECT_TRUE(g_recorded_boxes.empty());
}

// ---- the built program ------------------------------------------------------------------

const char kTitle[] = "ImGui+demoscene example";

struct SaveStyle {
    const char* name;
    std::function<void()> prepare;                         // before the start
    std::function<void(const std::string&)> save;          // writes the new content
};

void PrintTo(const SaveStyle& s, std::ostream* os) { *os << s.name; }

std::vector<SaveStyle> save_styles() {
    const auto nothing = [] {};
    return {
        {"in_place", nothing, [](const std::string& text) { write_file("shader.fs", text); }},
        {"temporary_file_renamed_over", nothing,
         [](const std::string& text) {
             write_file(".shader.fs.swp", text);
             ASSERT_EQ(rename(".shader.fs.swp", "shader.fs"), 0);
         }},
        {"renamed_away_then_written", nothing,
         [](const std::string& text) {
             ASSERT_EQ(rename("shader.fs", "shader.fs~"), 0);
             write_file("shader.fs", text);
         }},
        {"deleted_then_created", nothing,
         [](const std::string& text) {
             ASSERT_EQ(remove("shader.fs"), 0);
             write_file("shader.fs", text);
         }},
        {"into_a_symlinked_file",
         [] {
             mkdir("real", 0755);
             rename("shader.fs", "real/scene.fs");
             ASSERT_EQ(symlink("real/scene.fs", "shader.fs"), 0);
         },
         [](const std::string& text) { write_file("real/scene.fs", text); }},
    };
}

class SaveWhileWatching : public testing::TestWithParam<SaveStyle> {};

TEST_P(SaveWhileWatching, ShowsTheNewImage) {
    const SaveStyle& style = GetParam();
    const std::string dir = enter_temp_dir();
    write_file("shader.fs", shader_of_level(0));
    style.prepare();
    const int pid = start_process(ORVALIS_BINARY, dir, dir + "/stderr.txt", true, {"--watch"});
    const unsigned long window = find_window(kTitle, kScreenWaitSeconds, pid);
    if (window == 0) {
        const bool running = kill(pid, 0) == 0;
        ADD_FAILURE() << "no window; the workbench " << (running ? "still runs" : "has ended")
                      << "; it said: " << read_file(dir + "/stderr.txt");
        kill(pid, SIGKILL);
        wait_process(pid, 10);
        return;
    }
    auto shows = [&](int level) {
        return wait_for_pixel(window, 1000, 600, colour_of_level(level), true, 3);
    };
    EXPECT_TRUE(shows(0));
    style.save(shader_of_level(255));
    EXPECT_TRUE(shows(255));
    send_close_request(window);
    EXPECT_EQ(wait_process(pid, 30), 0);
    EXPECT_EQ(read_file(dir + "/stderr.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(Styles, SaveWhileWatching, testing::ValuesIn(save_styles()),
                         [](const testing::TestParamInfo<SaveStyle>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(CommandLine, HelpVersionAndUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* stdout_starts;  // "" for nothing on stdout
        const char* stderr_starts;  // "" for nothing on stderr
    } cases[] = {
        {{"--help"}, 0, "usage: orvalis", ""},
        {{"-h"}, 0, "usage: orvalis", ""},
        {{"--watch", "--help"}, 0, "usage: orvalis", ""},
        {{"--version"}, 0, "orvalis ", ""},
        {{"--help", ">/dev/full"}, 1, "", "orvalis: cannot write the help: No space left on device\n"},
        {{"--version", ">/dev/full"}, 1, "", "orvalis: cannot write the version: No space left on device\n"},
        {{"--frobnicate"}, 2, "", "orvalis: unknown option --frobnicate\nTry 'orvalis --help'.\n"},
        {{"a.fs", "shader.fs"}, 2, "", "orvalis: unexpected argument shader.fs\nTry 'orvalis --help'.\n"},
        {{"--watch", "--watch"}, 2, "", "orvalis: --watch given twice\nTry 'orvalis --help'.\n"},
        {{"--", "x", "y"}, 2, "", "orvalis: unexpected argument y\nTry 'orvalis --help'.\n"},
        {{""}, 2, "", "orvalis: an empty argument names no FILE\nTry 'orvalis --help'.\n"},
        {{"-"}, 2, "", "orvalis: unexpected argument -\nTry 'orvalis --help'.\n"},
    };
    const std::string dir = enter_temp_dir();
    for (const Case& c : cases) {
        // No display: none of these may open a window.
        // ">FILE" as the last word sends stdout there instead.
        std::vector<std::string> args = c.args;
        std::string out_path = dir + "/out.txt";
        if (args.back()[0] == '>') {
            out_path = args.back().substr(1);
            args.pop_back();
            write_file(dir + "/out.txt", "");
        }
        const int pid = start_process(ORVALIS_BINARY, dir, dir + "/err.txt", false, args, out_path);
        EXPECT_EQ(wait_process(pid, 30), c.status) << c.args[0];
        const std::string out = read_file(dir + "/out.txt");
        const std::string err = read_file(dir + "/err.txt");
        EXPECT_EQ(out.rfind(c.stdout_starts, 0), 0u) << out;
        EXPECT_EQ(err.rfind(c.stderr_starts, 0), 0u) << err;
        if (!*c.stdout_starts) {
            EXPECT_EQ(out, "");
        }
        if (!*c.stderr_starts) {
            EXPECT_EQ(err, "");
        }
    }
}

}  // namespace
