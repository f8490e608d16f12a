// Video files as channels of the built workbench, run as processes: clips made here with
// ffmpeg (lossless FFV1, each frame's number in its red, each row's in its green) named by
// --channel, by a "#iChannelN" line and as a JSON export's video input. A render shows the
// frame at its time, looping, with iChannelTime the playback position and iChannelResolution
// the video's size; a sequence split in two equals the whole; unreadable videos are said; in
// the window the frame follows time and holds with it.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Outcome = ProcessOutcome;

// The clips' frames: kFrames of kWidth x kHeight at kRate a second, one second in all. Frame
// n's red is red_of_frame(n); row y's (from the top) green green_of_row(y).
const int kWidth = 8, kHeight = 4, kRate = 10, kFrames = 10;
int red_of_frame(int n) { return n * 20 + 10; }
int green_of_row(int y) { return y * 60 + 20; }

// Makes clip.mkv in dir.
void make_clip(const std::string& dir) {
    const std::string command =
        "cd '" + dir + "' && ffmpeg -v error -y -f lavfi -i color=c=black:s=" + std::to_string(kWidth) +
        "x" + std::to_string(kHeight) + ":r=" + std::to_string(kRate) + ":d=" +
        std::to_string(kFrames / kRate) +
        " -vf \"format=gbrp,geq=r='N*20+10':g='Y*60+20':b='128'\" -c:v ffv1 -pix_fmt gbrp clip.mkv";
    ASSERT_EQ(system(command.c_str()), 0) << command;
}

// Reads the video in channel 0 and, for contrast, no video in channel 1. The top row shows
// the texels of the texture's first and last rows; the bottom one iChannelTime[0] (a second
// is 255), iChannelResolution[0] (a texel a step) and iChannelTime[1] (four seconds 255).
const char* const kCode =
    "void mainImage(out vec4 c, in vec2 p) {\n"
    "  int x = int(p.x);\n"
    "  if (p.y >= 1.0) { c = texelFetch(iChannel0, ivec2(0, x == 0 ? 0 : 3), 0); return; }\n"
    "  c = vec4(x == 0 ? iChannelTime[0] : x == 1 ? iChannelResolution[0].x / 255.0\n"
    "         : x == 2 ? iChannelResolution[0].y / 255.0 : iChannelTime[1] / 4.0, 0.0, 0.0, 1.0);\n"
    "}\n";

// The ways a render is told its video: --channel, a "#iChannelN" line of a single pass, the
// same line in a shader of the VS Code extension's passes (its channel 1 a pass file), and a
// JSON export's video input.
enum class Naming { option, line, vscode_passes, json };
const char* name_of(Naming naming) {
    return naming == Naming::option          ? "--channel"
           : naming == Naming::line          ? "#iChannelN"
           : naming == Naming::vscode_passes ? "#iChannelN with a pass file"
                                             : "JSON";
}

// Writes the shader reading file in channel 0, named as naming says, and returns the
// arguments that render it (the output and size first).
std::vector<std::string> shader_reading(const std::string& dir, const std::string& file, Naming naming,
                                        std::vector<std::string> args) {
    if (naming == Naming::option) args.insert(args.end(), {"--channel", "0=" + file});
    if (naming == Naming::json) {
        write_file(dir + "/s.json",
                   shadertoy_json({{"image", "Image", 0, kCode,
                                    "{\"channel\": 0, \"ctype\": \"video\", \"src\": \"/media/a/" + file +
                                        "\", \"sampler\": {\"filter\": \"linear\", \"wrap\": \"clamp\", "
                                        "\"vflip\": \"true\"}}"}}));
        args.push_back("s.json");
    } else {
        std::string lines;
        if (naming != Naming::option) lines = "#iChannel0 \"file://" + file + "\"\n";
        if (naming == Naming::vscode_passes) {
            lines += "#iChannel1 \"file://pass.glsl\"\n";
            write_file(dir + "/pass.glsl", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n");
        }
        write_file(dir + "/s.fs", lines + kCode);
        args.push_back("s.fs");
    }
    return args;
}

bool near(int got, double want) { return std::abs(got - static_cast<int>(want + 0.5)) <= 2; }

TEST(VideoRenders, RenderShowsTheFrameAtItsTimeLooping) {
    const std::string dir = enter_temp_dir();
    make_clip(dir);
    struct Case {
        int ms;        // --time
        int frame;     // the frame shown
        double position;  // iChannelTime[0], seconds
    };
    const Case cases[] = {{0, 0, 0.0},      {350, 3, 0.35},  {999, 9, 0.999},
                          {1000, 0, 0.0},   {1250, 2, 0.25}, {3050, 0, 0.05}};
    for (Naming naming : {Naming::option, Naming::line, Naming::vscode_passes, Naming::json})
        for (const Case& c : cases) {
            const Outcome run = run_without_display(
                dir, shader_reading(dir, "clip.mkv", naming,
                                    {"--render", "out.png", "--size", "4x2", "--time", std::to_string(c.ms)}));
            const std::string where = std::string("by ") + name_of(naming) + " at " + std::to_string(c.ms) + " ms";
            ASSERT_EQ(run.status, 0) << where << "\n" << run.err;
            EXPECT_EQ(run.err, "") << where;
            const Image image = read_png(dir + "/out.png");
            ASSERT_EQ(image.width, 4) << where;
            // Rows bottom first as pictures: the texture's first row is the clip's last.
            const Rgba first = image.at(0, 0), last = image.at(1, 0);
            EXPECT_TRUE(near(first.r, red_of_frame(c.frame)) && near(last.r, red_of_frame(c.frame)))
                << where << ": red " << first.r << ", " << last.r;
            EXPECT_TRUE(near(first.g, green_of_row(kHeight - 1)) && near(last.g, green_of_row(0)))
                << where << ": green " << first.g << ", " << last.g;
            EXPECT_TRUE(near(image.at(0, 1).r, c.position * 255.0)) << where << ": iChannelTime " << image.at(0, 1).r;
            EXPECT_TRUE(near(image.at(1, 1).r, kWidth)) << where;
            EXPECT_TRUE(near(image.at(2, 1).r, kHeight)) << where;
            // Another channel's time is the shader's, up to where the colour saturates.
            EXPECT_TRUE(near(image.at(3, 1).r, std::min(255.0, c.ms / 4000.0 * 255.0)))
                << where << ": iChannelTime[1] " << image.at(3, 1).r;
        }
}

// Reads the frames first to first + count - 1 of a sequence into images.
std::vector<std::string> read_frames(const std::string& dir, const std::string& prefix, int first, int count) {
    std::vector<std::string> frames;
    for (int i = first; i < first + count; ++i) {
        char name[64];
        snprintf(name, sizeof name, "%s-%04d.png", prefix.c_str(), i);
        const Image image = read_png(dir + "/" + name);
        frames.emplace_back(image.rgb.begin(), image.rgb.end());
        unlink((dir + "/" + name).c_str());
    }
    return frames;
}

// At 7 frames a second from 600 ms, the frames fall anywhere in the clip's and loop past its
// end; a sequence started at frame 5 decodes from a seek where the whole one read on.
TEST(VideoRenders, SplitSequenceEqualsTheWhole) {
    const std::string dir = enter_temp_dir();
    make_clip(dir);
    for (Naming naming : {Naming::option, Naming::json}) {
        const std::vector<std::string> common{"--size", "4x2", "--fps", "7", "--time", "600"};
        std::vector<std::string> whole{"--render", "whole-%04d.png", "--frames", "12"};
        whole.insert(whole.end(), common.begin(), common.end());
        std::vector<std::string> part{"--render", "part-%04d.png", "--frames", "7", "--first-frame", "5"};
        part.insert(part.end(), common.begin(), common.end());
        const Outcome run_whole = run_without_display(dir, shader_reading(dir, "clip.mkv", naming, whole));
        ASSERT_EQ(run_whole.status, 0) << name_of(naming) << "\n" << run_whole.err;
        const Outcome run_part = run_without_display(dir, shader_reading(dir, "clip.mkv", naming, part));
        ASSERT_EQ(run_part.status, 0) << name_of(naming) << "\n" << run_part.err;
        const std::vector<std::string> all = read_frames(dir, "whole", 0, 12);
        const std::vector<std::string> later = read_frames(dir, "part", 5, 7);
        // The frames shown are not all one (time moves the video on) ...
        EXPECT_NE(all[0], all[1]) << name_of(naming);
        for (int i = 0; i < 7; ++i) {
            EXPECT_FALSE(later[static_cast<size_t>(i)].empty());
            EXPECT_EQ(later[static_cast<size_t>(i)], all[static_cast<size_t>(5 + i)])
                << name_of(naming) << ": frame " << 5 + i;
        }
    }
}

TEST(VideoRenders, UnreadableVideosAreSaid) {
    const std::string dir = enter_temp_dir();
    make_clip(dir);
    // The clip's header without a frame, and a file that is no video at all.
    ASSERT_EQ(system(("cd '" + dir + "' && head -c 600 clip.mkv > cut.mkv && echo nothing > text.mp4").c_str()), 0);
    const std::vector<std::string> render{"--render", "out.png", "--size", "4x2"};
    for (const char* file : {"cut.mkv", "text.mp4", "missing.mkv"}) {
        const Outcome by_option = run_without_display(dir, shader_reading(dir, file, Naming::option, render));
        EXPECT_EQ(by_option.status, 2) << file << "\n" << by_option.err;
        EXPECT_NE(by_option.err.find("--channel 0: cannot load '" + std::string(file) + "'"), std::string::npos)
            << by_option.err;
        for (Naming naming : {Naming::line, Naming::vscode_passes, Naming::json}) {
            const Outcome run = run_without_display(dir, shader_reading(dir, file, naming, render));
            const std::string where = std::string(file) + " by " + name_of(naming);
            ASSERT_EQ(run.status, 0) << where << "\n" << run.err;
            EXPECT_NE(run.err.find("warning: "), std::string::npos) << where << ": " << run.err;
            EXPECT_NE(run.err.find("cannot load '"), std::string::npos) << where << ": " << run.err;
            EXPECT_NE(run.err.find(file), std::string::npos) << where << ": " << run.err;
            const Image image = read_png(dir + "/out.png");
            ASSERT_EQ(image.width, 4);
            EXPECT_EQ(image.at(0, 0).r + image.at(0, 0).g + image.at(0, 0).b, 0) << where << ": not black";
            EXPECT_TRUE(near(image.at(1, 1).r, 0)) << where << ": a black channel has no size";
        }
    }
    // Not a video for its name: a picture named .mp4 is read as the picture it is.
    ASSERT_EQ(system(("cd '" + dir + "' && convert -size 8x4 xc:'#ff8000' picture.mp4").c_str()), 0);
    const Outcome picture = run_without_display(dir, shader_reading(dir, "picture.mp4", Naming::option, render));
    ASSERT_EQ(picture.status, 0) << picture.err;
    EXPECT_TRUE(near(read_png(dir + "/out.png").at(0, 0).g, 128));
}

// The window: the frame shown follows time, and stays (the frame iChannelTime says) when
// Space holds it.
TEST(VideoRenders, WindowFrameFollowsTimeAndHolds) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const std::string dir = enter_temp_dir();
    make_clip(dir);
    // Left half: the video's first texel; right half: iChannelTime[0] (a second is 255).
    write_file(dir + "/s.fs",
               "void mainImage(out vec4 c, in vec2 p) {\n"
               "  c = p.x < iResolution.x * 0.5 ? texelFetch(iChannel0, ivec2(0), 0)\n"
               "                                : vec4(iChannelTime[0], 0.0, 0.0, 1.0);\n"
               "}\n");
    int pid = 0;
    const unsigned long window = start_window(dir, {"--channel", "0=clip.mkv", "s.fs"}, &pid);
    if (window == 0) return;
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(window_geometry(window, &x, &y, &width, &height));
    const int frame_x = width / 2 - 20, time_x = width - 20, at_y = height - 20;
    // Time moves the video on: every frame's red comes by.
    std::vector<bool> seen(kFrames, false);
    EXPECT_TRUE(wait_until([&] {
        const int red = read_window_pixel(window, frame_x, at_y).r;
        for (int n = 0; n < kFrames; ++n)
            if (near(red, red_of_frame(n))) seen[static_cast<size_t>(n)] = true;
        int count = 0;
        for (bool s : seen) count += s;
        return count >= 3;
    })) << "the frame shown does not follow time";
    ASSERT_TRUE(wait_for_focus(window));
    ASSERT_TRUE(xdotool("key space"));
    // Held: the frame shown comes to be the one at the held position, and stays.
    auto frame_at_held_time = [&] {
        // The position is read to a 255th of a second: either frame it may fall in will do.
        const double frames = read_window_pixel(window, time_x, at_y).r / 255.0 * kRate;
        const int red = read_window_pixel(window, frame_x, at_y).r;
        return near(red, red_of_frame(static_cast<int>(frames - 0.05) % kFrames)) ||
               near(red, red_of_frame(static_cast<int>(frames + 0.05) % kFrames));
    };
    EXPECT_TRUE(wait_until(frame_at_held_time));
    const Rgba held = read_window_pixel(window, frame_x, at_y), held_time = read_window_pixel(window, time_x, at_y);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // more than the clip is long
    EXPECT_EQ(read_window_pixel(window, frame_x, at_y).r, held.r);
    EXPECT_EQ(read_window_pixel(window, time_x, at_y).r, held_time.r);
    send_close_request(window);
    EXPECT_EQ(wait_process(pid, 30), 0);
    EXPECT_EQ(read_file(dir + "/stderr.txt"), "");
}

// A webcam where there is none: in the window its channel is black, said once however often
// the shader is rebuilt; a render reads no camera, by --channel or by a JSON export's input,
// and says so.
TEST(VideoRenders, AWebcamThatCannotBeHadIsBlackAndSaidOnce) {
    const std::string dir = enter_temp_dir();
    // Left: the channel; right: its width (a texel a level).
    const char* const code =
        "void mainImage(out vec4 c, in vec2 p) {\n"
        "  c = p.x < iResolution.x * 0.5 ? texture(iChannel0, p / iResolution.xy)\n"
        "                                : vec4(iChannelResolution[0].x / 255.0, 0.0, 0.0, 1.0);\n"
        "}\n";
    write_file(dir + "/s.fs", code);
    write_file(dir + "/s.json", shadertoy_json({{"image", "Image", 0, code,
                                                 "{\"channel\": 0, \"ctype\": \"webcam\", \"src\": \"\", "
                                                 "\"sampler\": {\"filter\": \"linear\", \"wrap\": \"clamp\", "
                                                 "\"vflip\": \"true\"}}"}}));
    const std::vector<std::vector<std::string>> renders{
        {"--channel", "0=webcam", "s.fs"}, {"--channel", "0=webcam:/dev/null", "s.fs"}, {"s.json"}};
    for (std::vector<std::string> args : renders) {
        args.insert(args.begin(), {"--render", "out.png", "--size", "4x2"});
        const Outcome run = run_without_display(dir, args);
        const std::string where = args.back() + " " + args[args.size() - 2];
        ASSERT_EQ(run.status, 0) << where << "\n" << run.err;
        EXPECT_NE(run.err.find("the webcam is not read (a render reads no camera)"), std::string::npos)
            << where << ": " << run.err;
        const Image image = read_png(dir + "/out.png");
        EXPECT_EQ(image.at(0, 0).r + image.at(0, 0).g + image.at(0, 0).b, 0) << where;
        EXPECT_EQ(image.at(3, 0).r, 0) << where << ": a channel without an image has no size";
    }

    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const std::string device = has_video_device() ? dir + "/no-camera" : "";
    const std::string option = device.empty() ? "0=webcam" : "0=webcam:" + device;
    int pid = 0;
    const unsigned long window = start_window(dir, {"--channel", option, "s.fs"}, &pid);
    if (window == 0) return;
    const std::string said = "orvalis: warning: the webcam channel is black: ";
    EXPECT_TRUE(wait_until([&] { return read_file(dir + "/stderr.txt").find(said) != std::string::npos; }));
    // Rebuilt twice: the camera is tried again, and not said again.
    ASSERT_TRUE(wait_for_focus(window));
    ASSERT_TRUE(xdotool("key r"));
    ASSERT_TRUE(xdotool("key r"));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(window_geometry(window, &x, &y, &width, &height));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const Rgba channel = read_window_pixel(window, width / 2 - 20, height - 20);
    EXPECT_EQ(channel.r + channel.g + channel.b, 0);
    EXPECT_EQ(read_window_pixel(window, width - 20, height - 20).r, 1) << "black is 1 x 1";
    send_close_request(window);
    EXPECT_EQ(wait_process(pid, 30), 0);
    const std::string err = read_file(dir + "/stderr.txt");
    EXPECT_EQ(err.find(said), err.rfind(said)) << err;
    EXPECT_NE(err.find(device.empty() ? said + "no camera found" : said + device + ": "), std::string::npos) << err;
}

}  // namespace
