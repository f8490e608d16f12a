// Sound shaders (Shadertoy's mainSound) and the sound of renders. The built workbench writes
// WAV files with --render ... --audio, decoded here by ffmpeg: a tone of each mainSound form
// (a file's, a JSON export's Sound pass with Common) sample for sample at its time, a part of a
// sequence's sound equal to that part of the whole's, silence
// from 180 s on, a sound channel's music mixed in, and a video muxed by ffmpeg from the frame
// stream and the WAV whose click is on its white frame; a WAV that cannot be written fails
// the render. In a real window the sound program is built with the image, rebuilt on reload,
// kept under --watch while a save does not build, and renders blocks without disturbing what
// the frame loop has bound.
#include "render/shader_program.h"
#include "render/sound_shader.h"
#include "tests/test_support.h"

#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const double kPi = 3.14159265358979323846;

// Left 0.5 sin(440 Hz), right 0.25 sin(660 Hz); the newer form reads the right ear's time
// from the sample's number.
const char kSampleForm[] =
    "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.2, 0.4, 0.6, 1.0); }\n"
    "vec2 mainSound(int samp, float time) {\n"
    "  return vec2(0.5 * sin(6.283185307 * 440.0 * time),\n"
    "              0.25 * sin(6.283185307 * 660.0 * float(samp) / iSampleRate));\n"
    "}\n";
const char kTimeForm[] =
    "vec2 mainSound(float time) {\n"
    "  return vec2(0.5 * sin(6.283185307 * 440.0 * time), 0.25 * sin(6.283185307 * 660.0 * time));\n"
    "}\n";

double expected_left(long long n) { return 0.5 * std::sin(2 * kPi * 440.0 * static_cast<double>(n) / 44100.0); }
double expected_right(long long n) { return 0.25 * std::sin(2 * kPi * 660.0 * static_cast<double>(n) / 44100.0); }

// The sound of file, decoded by ffmpeg to 16-bit samples at 44.1 kHz as -1..1 (channels of
// them interleaved); the WAV's own format is checked too when wav is set.
std::vector<float> decode(const std::string& dir, const std::string& file, int channels = 2) {
    const std::string raw = dir + "/decoded.raw";
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + dir + "/" + file + "' -f s16le -ac " +
                                std::to_string(channels) + " -ar 44100 '" + raw + "'";
    EXPECT_EQ(system(command.c_str()), 0) << command;
    const std::string bytes = read_file(raw);
    unlink(raw.c_str());
    std::vector<float> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const short value = static_cast<short>(static_cast<unsigned char>(bytes[2 * i]) |
                                               (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
        samples[i] = static_cast<float>(value) / 32767.0f;
    }
    return samples;
}

// ffprobe's word on a stream of a file: "codec_name,sample_rate,channels,sample_fmt".
std::string audio_format(const std::string& path) {
    const std::string out = path + ".probe";
    const std::string command = "ffprobe -v error -select_streams a:0 -show_entries "
                                "stream=codec_name,sample_rate,channels,sample_fmt -of csv=p=0 '" +
                                path + "' > '" + out + "'";
    EXPECT_EQ(system(command.c_str()), 0) << command;
    std::string text = read_file(out);
    unlink(out.c_str());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// How far a sample may be off the tone at seconds: 16 bits, and the shader's float time and
// sine, whose steps grow with the time.
double tolerance_at(double seconds) { return 2e-4 + 2e-4 * seconds; }

// The largest difference of a stereo stream from the tone, its frame 0 being frame first.
double tone_error(const std::vector<float>& stereo, long long first) {
    double worst = 0;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        const long long n = first + static_cast<long long>(i / 2);
        worst = std::max(worst, std::fabs(stereo[i] - expected_left(n)));
        worst = std::max(worst, std::fabs(stereo[i + 1] - expected_right(n)));
    }
    return worst;
}

// ---- the WAV of a render --------------------------------------------------------------------

TEST(SoundRender, EachFormOfMainSoundIsWrittenSampleForSampleAtItsTime) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/sample.fs", kSampleForm);
    write_file(dir + "/time.fs", kTimeForm);
    // A JSON export: the tone in Common, the Sound pass calling it.
    const std::string common =
        "vec2 tone(float t) { return vec2(0.5 * sin(6.283185307 * 440.0 * t), 0.25 * sin(6.283185307 * 660.0 * t)); }\n";
    write_file(dir + "/export.json",
               "{\"Shader\": {\"info\": {\"name\": \"tone\"}, \"renderpass\": [" +
                   std::string("{\"type\": \"common\", \"name\": \"Common\", \"code\": ") + json_quoted(common) +
                   ", \"inputs\": [], \"outputs\": []}, "
                   "{\"type\": \"sound\", \"name\": \"Sound\", \"code\": " +
                   json_quoted("vec2 mainSound(int samp, float time) { return tone(time); }\n") +
                   ", \"inputs\": [], \"outputs\": []}, "
                   "{\"type\": \"image\", \"name\": \"Image\", \"code\": " +
                   json_quoted("void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n") +
                   ", \"inputs\": [], \"outputs\": [{\"id\": 37, \"channel\": 0}]}]}}");
    struct Case {
        const char* file;
        std::vector<std::string> args;
        long long first;      // the WAV's first frame
        long long frames;     // its length
    } cases[] = {
        // The sound alone: --duration from --time.
        {"sample.fs", {"--render", "--audio", "a.wav", "--duration", "0.5"}, 0, 22050},
        {"time.fs", {"--render", "--audio", "a.wav", "--duration", "0.5", "--time", "2000"}, 88200, 22050},
        {"export.json", {"--render", "--audio", "a.wav", "--duration", "0.25"}, 0, 11025},
        // With images: one frame's span at --fps, and a sequence's frames from the first's time.
        {"sample.fs", {"--render", "a.png", "--size", "16x16", "--time", "1000", "--fps", "25", "--audio", "a.wav"},
         44100, 1764},
        {"time.fs",
         {"--render", "f-%02d.png", "--size", "16x16", "--frames", "3", "--first-frame", "4", "--fps", "30",
          "--time", "500", "--audio", "a.wav"},
         22050 + 4 * 1470, 3 * 1470},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(c.file);
        const ProcessOutcome run = run_without_display(dir, args);
        ASSERT_EQ(run.status, 0) << c.file << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.file;
        EXPECT_EQ(audio_format(dir + "/a.wav"), "pcm_s16le,s16,44100,2") << c.file;
        const std::vector<float> stereo = decode(dir, "a.wav");
        EXPECT_EQ(static_cast<long long>(stereo.size()), 2 * c.frames) << c.file;
        EXPECT_LT(tone_error(stereo, c.first), tolerance_at(static_cast<double>(c.first + c.frames) / 44100))
            << c.file << " from frame " << c.first;
        unlink((dir + "/a.wav").c_str());
    }
    // The Sound pass's inputs are not given: said. A source with a main of its own is the
    // workbench's own dialect, where mainSound is a function like another: no sound.
    write_file(dir + "/inputs.json",
               "[{\"type\": \"sound\", \"name\": \"Sound\", \"code\": " + json_quoted(kTimeForm) +
                   ", \"inputs\": [{\"channel\": 0, \"ctype\": \"texture\", \"src\": \"/media/a/x.png\"}], "
                   "\"outputs\": []}, {\"type\": \"image\", \"name\": \"Image\", \"code\": " +
                   json_quoted("void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n") +
                   ", \"inputs\": [], \"outputs\": []}]");
    ProcessOutcome run = run_without_display(dir, {"--check", "inputs.json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "inputs.json[Sound]: warning: the sound pass's inputs are not given: its iChannels read black\n");
    write_file(dir + "/own.fs", "void main() { gl_FragColor = vec4(1.0); }\nvec2 mainSound(float t) { return vec2(0.5); }\n");
    run = run_without_display(dir, {"--render", "--audio", "a.wav", "--duration", "0.1", "own.fs"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("own.fs has no sound"), std::string::npos) << run.err;
}

TEST(SoundRender, APartOfASequencesSoundIsThatPartOfTheWholes) {
    // Frames 0 to 11 at 30 fps, and frames 5 to 7 of the same: the part's WAV is the whole's
    // from frame 5's sample on, to the bit.
    const std::string dir = enter_temp_dir();
    write_file(dir + "/sample.fs", kSampleForm);
    const std::vector<std::string> common = {"--size", "8x8", "--fps", "30", "--time", "700", "sample.fs"};
    std::vector<std::string> whole = {"--render", "w-%02d.png", "--frames", "12", "--audio", "whole.wav"};
    std::vector<std::string> part = {"--render", "p-%02d.png", "--frames", "3", "--first-frame", "5",
                                     "--audio", "part.wav"};
    whole.insert(whole.end(), common.begin(), common.end());
    part.insert(part.end(), common.begin(), common.end());
    for (const auto& args : {whole, part}) {
        const ProcessOutcome run = run_without_display(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const std::vector<float> all = decode(dir, "whole.wav"), some = decode(dir, "part.wav");
    ASSERT_EQ(all.size(), 2u * 12 * 1470);
    ASSERT_EQ(some.size(), 2u * 3 * 1470);
    for (size_t i = 0; i < some.size(); ++i) ASSERT_EQ(some[i], all[2 * 5 * 1470 + i]) << i;
}

TEST(SoundRender, TheSoundShaderEndsAt180SecondsAndChannelsMusicGoesOn) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/time.fs", kTimeForm);
    ProcessOutcome run = run_without_display(
        dir, {"--render", "--audio", "a.wav", "--duration", "1", "--time", "179500", "time.fs"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<float> stereo = decode(dir, "a.wav");
    ASSERT_EQ(stereo.size(), 2u * 44100u);
    // Up to 180 s the tone (whose float time is too coarse there to compare it sample for
    // sample), then nothing.
    float before = 0, after = 0;
    for (size_t i = 0; i < 2 * 22050; i += 2) before = std::max(before, std::fabs(stereo[i]));
    EXPECT_GT(before, 0.49f);
    for (size_t i = 2 * 22050; i < stereo.size(); ++i) after = std::max(after, std::fabs(stereo[i]));
    EXPECT_EQ(after, 0.0f);

    // A sound channel's file (1 kHz at 48 kHz, 0.4 loud, one second) plays from time 0 and
    // loops, in both ears, added to the shader's sound; a shader without a sound gives the
    // music alone.
    ASSERT_EQ(system(("cd '" + dir + "' && ffmpeg -nostdin -v error -y -f lavfi -i "
                      "\"aevalsrc='0.4*sin(2*PI*1000*t)':s=48000:d=1\" -c:a pcm_f32le tone.wav")
                         .c_str()),
              0);
    write_file(dir + "/quiet.fs", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n");
    for (const char* file : {"quiet.fs", "time.fs"}) {
        run = run_without_display(dir, {"--render", "--audio", "a.wav", "--duration", "0.5", "--time", "3250",
                                        "--channel", "0=tone.wav", file});
        ASSERT_EQ(run.status, 0) << run.err;
        stereo = decode(dir, "a.wav");
        ASSERT_EQ(stereo.size(), 2u * 22050u);
        const bool with_tone = std::string(file) == "time.fs";
        double worst = 0;
        for (size_t i = 0; i < stereo.size(); i += 2) {
            const long long n = 3250LL * 441 / 10 + static_cast<long long>(i / 2);
            const double music = 0.4 * std::sin(2 * kPi * 1000.0 * static_cast<double>(n) / 44100.0);
            worst = std::max(worst, std::fabs(stereo[i] - music - (with_tone ? expected_left(n) : 0.0)));
            worst = std::max(worst, std::fabs(stereo[i + 1] - music - (with_tone ? expected_right(n) : 0.0)));
        }
        // Read between the file's samples by a straight line: a little off a true sine.
        EXPECT_LT(worst, 1e-2) << file;
    }
    // Nothing to hear: silence, said.
    run = run_without_display(dir, {"--render", "--audio", "a.wav", "--duration", "0.1", "quiet.fs"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("quiet.fs has no sound"), std::string::npos) << run.err;
}

TEST(SoundRender, AStreamedVideoMuxedWithItsSoundClicksOnItsWhiteFrame) {
    // White on frame K alone, and a click of 64 samples from sample K * 44100 / fps; ffmpeg
    // muxes the frame stream and the WAV into an H.264 and AAC file, as the README's recipe.
    const std::string dir = enter_temp_dir();
    const int fps = 30, frames = 48, white = 29;
    write_file(dir + "/click.fs",
               "void mainImage(out vec4 c, in vec2 p) { c = vec4(vec3(iFrame == " + std::to_string(white) +
                   " ? 1.0 : 0.0), 1.0); }\n"
                   "vec2 mainSound(int samp, float time) {\n"
                   "  int click = " + std::to_string(white) + " * 44100 / " + std::to_string(fps) + ";\n"
                   "  return vec2(samp >= click && samp < click + 64 ? 0.9 : 0.0);\n"
                   "}\n");
    const std::string command =
        "cd '" + dir + "' && '" + ORVALIS_BINARY + "' --render - --frames " + std::to_string(frames) +
        " --fps " + std::to_string(fps) + " --size 64x48 --audio a.wav click.fs 2> err.txt | ffmpeg -nostdin -v error -y "
        "-framerate " + std::to_string(fps) + " -i - -i a.wav -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest clip.mp4";
    ASSERT_EQ(system(command.c_str()), 0) << command << "\n" << read_file(dir + "/err.txt");
    // The frames as decoded: the white one's index.
    const std::string gray = dir + "/frames.gray";
    ASSERT_EQ(system(("ffmpeg -nostdin -v error -y -i '" + dir + "/clip.mp4' -map 0:v -f rawvideo -pix_fmt gray '" +
                      gray + "'")
                         .c_str()),
              0);
    const std::string pixels = read_file(gray);
    const size_t frame_bytes = 64 * 48;
    ASSERT_EQ(pixels.size() % frame_bytes, 0u);
    int white_frame = -1;
    for (size_t f = 0; f < pixels.size() / frame_bytes; ++f)
        if (static_cast<unsigned char>(pixels[f * frame_bytes + frame_bytes / 2 + 32]) > 200) {
            EXPECT_EQ(white_frame, -1) << "a second white frame";
            white_frame = static_cast<int>(f);
        }
    ASSERT_GE(white_frame, 0);
    // The sound as decoded: where the click starts.
    const std::vector<float> mono = decode(dir, "clip.mp4", 1);
    long long click = -1;
    for (size_t i = 0; i < mono.size() && click < 0; ++i)
        if (std::fabs(mono[i]) > 0.3f) click = static_cast<long long>(i);
    ASSERT_GE(click, 0);
    const double white_seconds = static_cast<double>(white_frame) / fps;
    const double click_seconds = static_cast<double>(click) / 44100.0;
    EXPECT_LE(std::fabs(click_seconds - white_seconds), 1.0 / fps)
        << "white frame " << white_frame << ", click at sample " << click;
}

TEST(SoundRender, BuildErrorsOfTheSoundAreTheBuildsErrors) {
    const std::string dir = enter_temp_dir();
    // The image builds; mainSound is of no form Shadertoy calls, named at its line.
    write_file(dir + "/wrong.fs",
               "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n"
               "\n"
               "vec2 mainSound(vec3 where) { return where.xy; }\n");
    // A JSON export's Sound pass that does not compile, named as the pass.
    write_file(dir + "/broken.json",
               "[{\"type\": \"sound\", \"name\": \"Sound\", \"code\": " +
                   json_quoted("vec2 mainSound(float time) {\n  return vec2(nothing);\n}\n") +
                   ", \"inputs\": [], \"outputs\": []}, "
                   "{\"type\": \"image\", \"name\": \"Image\", \"code\": " +
                   json_quoted("void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n") +
                   ", \"inputs\": [], \"outputs\": []}]");
    struct Case {
        const char* file;
        const char* place;  // where the first message is
    } cases[] = {{"wrong.fs", "wrong.fs:3:"}, {"broken.json", "broken.json[Sound]:2:"}};
    for (const Case& c : cases) {
        ProcessOutcome run = run_without_display(dir, {"--check", c.file});
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_EQ(run.err.compare(0, strlen(c.place), c.place), 0) << run.err;
        EXPECT_NE(run.err.find("error"), std::string::npos) << run.err;
        run = run_without_display(dir, {"--render", "--audio", "a.wav", "--duration", "1", c.file});
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_EQ(access((dir + "/a.wav").c_str(), F_OK), -1) << c.file;
    }
}

TEST(SoundRender, AWavThatCannotBeWrittenFailsTheRenderAndLeavesNothing) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", kSampleForm);
    const std::vector<std::vector<std::string>> cases = {
        {"--render", "--audio", "none/a.wav", "--duration", "1"},
        {"--render", "a.png", "--audio", "none/a.wav"},
        {"--render", "f-%d.png", "--frames", "2", "--audio", "none/a.wav"},
    };
    for (const std::vector<std::string>& args : cases) {
        const ProcessOutcome run = run_without_display(dir, args);
        EXPECT_EQ(run.status, 1) << args[1];
        EXPECT_EQ(run.err, "orvalis: cannot write none/a.wav: No such file or directory\n") << args[1];
        for (const char* file : {"a.png", "f-0.png", "f-1.png"})
            EXPECT_EQ(access((dir + "/" + file).c_str(), F_OK), -1) << file;
    }
}

TEST(SoundRender, UsageErrors) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", kTimeForm);
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--audio", "a.wav"}, "orvalis: --audio and --duration go with --render"},
        {{"--check", "--audio", "a.wav"}, "orvalis: --audio and --duration go with --render"},
        {{"--render", "a.png", "--duration", "2"}, "orvalis: --duration goes with --audio"},
        {{"--render", "--audio", "a.wav"}, "orvalis: --render: the sound alone (no OUT.png) needs --duration S"},
        {{"--render", "a.png", "--audio", "a.wav", "--duration", "2"},
         "orvalis: --duration goes with --render --audio alone: the sound of images is their frames' span"},
        {{"--render", "--audio", "a.wav", "--duration", "0"},
         "orvalis: --duration: '0' is not a number of seconds (above 0, up to 86400)"},
        {{"--render", "--audio", "a.wav", "--duration", "1", "--frames", "3"},
         "orvalis: --frames and --first-frame go with --render OUT, not the sound alone"},
        {{"--render", "a.png", "--audio", "-"}, "orvalis: --audio needs OUT.wav"},
        {{"--render", "a.png", "--audio="}, "orvalis: --audio needs OUT.wav"},
        {{"--render", "a.png", "--audio", "a.wav", "--audio", "b.wav"}, "orvalis: --audio given twice"},
        {{"--render", "a.wav", "--audio", "a.wav"}, "orvalis: --audio: OUT.wav is the images' OUT too"},
    };
    for (const Case& c : cases) {
        const ProcessOutcome run = run_without_display(dir, c.args);
        EXPECT_EQ(run.status, 2) << c.error;
        EXPECT_EQ(run.err, c.error + "\nTry 'orvalis --help'.\n");
    }
    EXPECT_EQ(access((dir + "/a.wav").c_str(), F_OK), -1);
    EXPECT_EQ(access((dir + "/a.png").c_str(), F_OK), -1);
}

// ---- the window's sound program -------------------------------------------------------------

// How loud frequency is in a stereo block's ear (0 left, 1 right): the amplitude of its sine.
double loudness(const std::vector<float>& stereo, int ear, double frequency) {
    double re = 0, im = 0;
    const size_t frames = stereo.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
        const double phase = 2 * kPi * frequency * static_cast<double>(i) / 44100.0;
        re += stereo[2 * i + static_cast<size_t>(ear)] * std::cos(phase);
        im += stereo[2 * i + static_cast<size_t>(ear)] * std::sin(phase);
    }
    return 2 * std::sqrt(re * re + im * im) / static_cast<double>(frames);
}

std::vector<float> frames_of_window(long long first, int count) {
    std::vector<float> stereo(static_cast<size_t>(count) * 2, 7.0f);
    std::string error;
    EXPECT_TRUE(render_sound_frames(first, count, stereo.data(), &error)) << error;
    return stereo;
}

class WindowSound : public testing::Test {
protected:
    void SetUp() override {
        enter_temp_dir();
        record_message_boxes();
        window_ = open_test_window(320, 240);
        ASSERT_NE(window_, nullptr);
        g_shader_file = "shader.fs";
    }
    void TearDown() override {
        release_sound_program();
        g_keep_last_good = false;
        g_build_errors.clear();
        glfwDestroyWindow(window_);
    }
    GLFWwindow* window_ = nullptr;
};

TEST_F(WindowSound, BuiltWithTheImageRebuiltOnReloadAndKeptUnderWatchWhileASaveFails) {
    g_keep_last_good = true;  // as --watch runs it
    write_file("shader.fs", kSampleForm);
    build_shader_program();
    ASSERT_TRUE(sound_shader_present());
    EXPECT_TRUE(g_build_errors.empty());
    // A block at 10 s: the tone at its time (a whole number of its periods from 0).
    std::vector<float> block = frames_of_window(441000, 4410);
    EXPECT_LT(tone_error(block, 441000), tolerance_at(10.1));

    // Saved with another pitch: the next block has it.
    std::string higher = kSampleForm;
    higher.replace(higher.find("440.0"), 5, "880.0");
    write_file("shader.fs", higher);
    reload_shader_program();
    block = frames_of_window(441000, 4410);
    EXPECT_NEAR(loudness(block, 0, 880.0), 0.5, 0.01);
    EXPECT_LT(loudness(block, 0, 440.0), 0.01);

    // A save whose mainSound cannot be called: the error window names its line, and the
    // sound that built goes on.
    write_file("shader.fs",
               "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\nvec2 mainSound(vec3 p) { return p.xy; }\n");
    reload_shader_program();
    ASSERT_FALSE(g_build_errors.empty());
    EXPECT_EQ(g_build_errors[0].text.compare(0, 11, "shader.fs:2"), 0) << g_build_errors[0].text;
    EXPECT_TRUE(sound_shader_present());
    EXPECT_NEAR(loudness(frames_of_window(441000, 4410), 0, 880.0), 0.5, 0.01);
    EXPECT_TRUE(g_recorded_boxes.empty());

    // A shader without a sound: silence, the frames still filled.
    write_file("shader.fs", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n");
    reload_shader_program();
    EXPECT_TRUE(g_build_errors.empty());
    EXPECT_FALSE(sound_shader_present());
    for (float sample : frames_of_window(0, 1000)) ASSERT_EQ(sample, 0.0f);
}

TEST_F(WindowSound, WithoutWatchAFailedSoundShowsTheBoxAndIsSilent) {
    write_file("shader.fs", kTimeForm);
    build_shader_program();
    ASSERT_TRUE(sound_shader_present());
    write_file("shader.fs",
               "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\nvec2 mainSound(vec3 p) { return p.xy; }\n");
    reload_shader_program();
    ASSERT_EQ(g_recorded_boxes.size(), 1u);
    EXPECT_NE(g_recorded_boxes[0].text.find("shader.fs:2"), std::string::npos) << g_recorded_boxes[0].text;
    EXPECT_FALSE(sound_shader_present());
}

TEST_F(WindowSound, BlocksInTurnOrNotLeaveTheFrameLoopsBindingsAsTheyWere) {
    write_file("shader.fs", kTimeForm);
    build_shader_program();
    ASSERT_TRUE(sound_shader_present());
    // A framebuffer of the frame's own, a pack buffer, a viewport, a texture on unit 0 and
    // another unit active, the image's program.
    GLuint framebuffer = 0, texture = 0, pack = 0;
    const auto gen_framebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(glfwGetProcAddress("glGenFramebuffers"));
    const auto bind_framebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(glfwGetProcAddress("glBindFramebuffer"));
    const auto gen_buffers = reinterpret_cast<PFNGLGENBUFFERSPROC>(glfwGetProcAddress("glGenBuffers"));
    const auto bind_buffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(glfwGetProcAddress("glBindBuffer"));
    const auto active_texture = reinterpret_cast<PFNGLACTIVETEXTUREPROC>(glfwGetProcAddress("glActiveTexture"));
    gen_framebuffers(1, &framebuffer);
    bind_framebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    gen_buffers(1, &pack);
    bind_buffer(GL_PIXEL_PACK_BUFFER, pack);
    active_texture(GL_TEXTURE3);
    glViewport(3, 4, 50, 60);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const GLint program = current_program();
    ASSERT_NE(program, 0);

    // More than a block of the GPU's at once: the two meet without a seam.
    const std::vector<float> stereo = frames_of_window(1000, 600000);
    EXPECT_LT(tone_error(stereo, 1000), tolerance_at(601000.0 / 44100));

    GLint value = 0, viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(value, static_cast<GLint>(framebuffer));
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(value, static_cast<GLint>(framebuffer));
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &value);
    EXPECT_EQ(value, static_cast<GLint>(pack));
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE3);
    active_texture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(value, static_cast<GLint>(texture));
    glGetIntegerv(GL_PACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 1);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 60);
    EXPECT_EQ(current_program(), program);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Asked for as the mixer does, a few hundred frames at a time in order (the blocks after
    // the one in use drawn ahead), and again after a seek back: the very same samples.
    for (long long start : {1000LL, 50000LL, 1000LL}) {
        for (long long at = start; at < start + 40000; at += 441) {
            const std::vector<float> part = frames_of_window(at, 441);
            for (size_t i = 0; i < part.size(); ++i)
                ASSERT_EQ(part[i], stereo[static_cast<size_t>(at - 1000) * 2 + i])
                    << "frame " << at + static_cast<long long>(i / 2);
        }
    }
    // Before time 0 and from 180 s on: silence.
    for (float sample : frames_of_window(-500, 500)) ASSERT_EQ(sample, 0.0f);
    for (float sample : frames_of_window(180LL * 44100, 500)) ASSERT_EQ(sample, 0.0f);
}

}  // namespace
