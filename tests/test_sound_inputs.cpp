// The sound heard as other forms of input, of the built workbench run as processes: the
// microphone as a channel (a real PulseAudio server started here, its default source a sine of
// known frequency, or no server at all), and Bonzomatic's texFFT textures and ISF's audio and
// audioFFT inputs from a sine file made here with sox, in renders. Each tone lands in the bin
// its frequency says; --check names each sound input.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Outcome = ProcessOutcome;

// 2153.3203125 Hz is the centre of bin 50 of a 1024-sample FFT at 44.1 kHz (the sound
// texture's 512 bins) and of bin 100 of a 2048-sample one (texFFT's 1024).
const char* const kToneHz = "2153.3203125";
const int kToneBin = 50, kLinearToneBin = 100;

// The mean place of the brightest pixels of a row, in red: where a peak is, plateau or not.
double peak_of(const std::vector<int>& row) {
    const int top = *std::max_element(row.begin(), row.end());
    double sum = 0;
    int count = 0;
    for (size_t x = 0; x < row.size(); ++x)
        if (row[x] == top) {
            sum += static_cast<double>(x);
            ++count;
        }
    return sum / count;
}

// The red of a row of a PNG.
std::vector<int> red_row(const Image& image, int y) {
    std::vector<int> row;
    for (int x = 0; x < image.width; ++x) row.push_back(image.at(x, y).r);
    return row;
}

// A private PulseAudio server in dir, its default source a sine of frequency hz, which the
// workbench and pactl started from here reach through PULSE_SERVER.
struct SoundServer {
    pid_t pid = -1;
    std::string dir;
};

bool start_sound_server(const std::string& dir, int hz, SoundServer* server) {
    server->dir = dir;
    const std::string run = dir + "/run";
    mkdir(run.c_str(), 0700);
    const std::string socket = run + "/native";
    server->pid = fork();
    if (server->pid == 0) {
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        setenv("HOME", dir.c_str(), 1);
        const std::string log = dir + "/pulseaudio.log";
        if (!freopen(log.c_str(), "w", stderr)) _exit(126);
        const std::string native = "module-native-protocol-unix auth-anonymous=1 socket=" + socket;
        const std::string sine = "module-sine-source source_name=tone rate=44100 frequency=" + std::to_string(hz);
        execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
               "--disallow-exit", "--use-pid-file=no", "-L", native.c_str(), "-L", sine.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    const bool up = wait_until([] { return system("pactl info >/dev/null 2>&1") == 0; });
    return up && system("pactl set-default-source tone") == 0;
}

void stop_sound_server(SoundServer* server) {
    if (server->pid <= 0) return;
    kill(server->pid, SIGTERM);
    int status = 0;
    waitpid(server->pid, &status, 0);
    server->pid = -1;
}

// Draws the channel's spectrum (the sound texture's bottom row) across the image, in grey.
const char* const kSpectrumCode =
    "void mainImage(out vec4 c, in vec2 p) {\n"
    "  float s = texture(iChannel0, vec2(p.x / iResolution.x, 0.25)).x;\n"
    "  c = vec4(s, s, s, 1.0);\n"
    "}\n";

// The bottom row of the window's red.
std::vector<int> window_row(unsigned long window, int width, int height) {
    std::vector<int> row;
    for (const Rgba& pixel : read_window_area(window, 0, height - 4, width, 1)) row.push_back(pixel.r);
    return row;
}

// The microphone, by --channel and by a JSON export's input, in the window: the default
// source's tone peaks at its bin of the spectrum, and nothing is said.
TEST(SoundInputs, TheMicrophoneChannelShowsTheDefaultSourcesTone) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const std::string dir = enter_temp_dir();
    SoundServer server;
    // The server's sine takes whole hertz: 2153 Hz is bin 49.99.
    ASSERT_TRUE(start_sound_server(dir, 2153, &server)) << read_file(dir + "/pulseaudio.log");
    write_file(dir + "/s.fs", kSpectrumCode);
    write_file(dir + "/s.json", shadertoy_json({{"image", "Image", 0, kSpectrumCode,
                                                 "{\"channel\": 0, \"ctype\": \"mic\", \"src\": \"\"}"}}));
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--channel", "0=mic", "s.fs"}, {"s.json"}}) {
        int pid = 0;
        const unsigned long window = start_window(dir, args, &pid);
        if (window == 0) break;
        int x = 0, y = 0, width = 0, height = 0;
        ASSERT_TRUE(window_geometry(window, &x, &y, &width, &height));
        double bin = -1;
        EXPECT_TRUE(wait_until([&] {
            const std::vector<int> row = window_row(window, width, height);
            if (row.empty() || *std::max_element(row.begin(), row.end()) < 128) return false;
            bin = (peak_of(row) + 0.5) * 512 / width - 0.5;
            return std::abs(bin - kToneBin) <= 1;
        })) << args.back() << ": the peak is at bin " << bin;
        send_close_request(window);
        EXPECT_EQ(wait_process(pid, 30), 0);
        EXPECT_EQ(read_file(dir + "/stderr.txt"), "") << args.back();
    }
    stop_sound_server(&server);
}

// No sound server: the microphone is silent, said once however often the shader is rebuilt;
// a render reads no microphone (it must repeat), by --channel or a JSON export, and says so.
TEST(SoundInputs, NoRecordingDeviceIsSilenceSaidOnce) {
    const std::string dir = enter_temp_dir();
    setenv("PULSE_SERVER", ("unix:" + dir + "/no-server").c_str(), 1);
    // Bottom row the spectrum, top row the waveform; blue the channel's width (512 is 128).
    const char* const code =
        "void mainImage(out vec4 c, in vec2 p) {\n"
        "  c = vec4(texelFetch(iChannel0, ivec2(p), 0).x, 0.0, iChannelResolution[0].x / 1020.0, 1.0);\n"
        "}\n";
    write_file(dir + "/s.fs", code);
    write_file(dir + "/s.json", shadertoy_json({{"image", "Image", 0, code,
                                                 "{\"channel\": 0, \"ctype\": \"mic\", \"src\": \"\"}"}}));
    const std::string said = "orvalis: warning: the microphone is silent: ";
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"--channel", "0=mic", "s.fs"}, {"s.json"}}) {
        args.insert(args.begin(), {"--render", "out.png", "--size", "4x2"});
        const Outcome run = run_without_display(dir, args);
        ASSERT_EQ(run.status, 0) << args.back() << "\n" << run.err;
        EXPECT_NE(run.err.find(said + "only the window reads it"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(said), run.err.rfind(said)) << run.err;
        const Image image = read_png(dir + "/out.png");
        ASSERT_EQ(image.width, 4);
        EXPECT_EQ(image.at(0, 1).r, 0) << args.back() << ": an empty spectrum";
        EXPECT_EQ(image.at(0, 0).r, 128) << args.back() << ": a flat waveform";
        EXPECT_EQ(image.at(0, 0).b, 128) << args.back() << ": 512 wide";
    }

    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    // The waveform, everywhere.
    write_file(dir + "/w.fs", "void mainImage(out vec4 c, in vec2 p) { c = vec4(texture(iChannel0, vec2(0.5, 0.75)).x); }\n");
    int pid = 0;
    const unsigned long window = start_window(dir, {"--channel", "0=mic", "w.fs"}, &pid);
    if (window == 0) return;
    EXPECT_TRUE(wait_until([&] { return read_file(dir + "/stderr.txt").find(said) != std::string::npos; }));
    // Rebuilt twice: the device is tried again, and not said again.
    ASSERT_TRUE(wait_for_focus(window));
    ASSERT_TRUE(xdotool("key r"));
    ASSERT_TRUE(xdotool("key r"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(window_geometry(window, &x, &y, &width, &height));
    EXPECT_EQ(read_window_pixel(window, width - 20, height - 20).r, 128) << "a flat waveform";
    send_close_request(window);
    EXPECT_EQ(wait_process(pid, 30), 0);
    const std::string err = read_file(dir + "/stderr.txt");
    EXPECT_EQ(err.find(said), err.rfind(said)) << err;
    EXPECT_NE(err.find(said + "no recording device (PulseAudio: "), std::string::npos) << err;
}

// Makes three seconds of the tone at half of full scale.
void make_tone(const std::string& dir) {
    const std::string command = "cd '" + dir + "' && sox -n -r 44100 -c 1 tone.wav synth 3 sine " +
                                kToneHz + " vol 0.5";
    ASSERT_EQ(system(command.c_str()), 0) << command;
}

// Bonzomatic's textures from the first sound file given to a channel, in renders: texFFT and
// texFFTSmoothed peak at the tone's bin with its amplitude, texFFTIntegrated grows with time
// (the tone's amplitude a second), a sequence's frames equal renders at their times, and
// --check names each.
TEST(SoundInputs, BonzomaticSpectraHearTheChannelsSoundFile) {
    const std::string dir = enter_temp_dir();
    make_tone(dir);
    write_file(dir + "/b.glsl",
               "#version 410 core\n"
               "uniform vec2 v2Resolution;\n"
               "uniform sampler1D texFFT;\nuniform sampler1D texFFTSmoothed;\nuniform sampler1D texFFTIntegrated;\n"
               "layout(location = 0) out vec4 out_color;\n"
               "void main() {\n"
               "  float u = gl_FragCoord.x / v2Resolution.x;\n"
               "  out_color = vec4(texture(texFFT, u).x, texture(texFFTSmoothed, u).x,\n"
               "                   texture(texFFTIntegrated, u).x * 0.25, 1.0);\n"
               "}\n");
    struct Case {
        const char* time;  // ms
        double seconds;    // of the tone summed into texFFTIntegrated
    } cases[] = {{"1000", 1.0}, {"2000", 2.0}};
    std::vector<Image> renders;
    for (const Case& c : cases) {
        const Outcome run = run_without_display(
            dir, {"--render", "out.png", "--size", "1024x1", "--time", c.time, "--channel", "1=tone.wav", "b.glsl"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Image image = read_png(dir + "/out.png");
        ASSERT_EQ(image.width, 1024);
        EXPECT_EQ(peak_of(red_row(image, 0)), kLinearToneBin) << c.time;
        EXPECT_NEAR(image.at(kLinearToneBin, 0).r, 0.5 * 255, 3) << c.time << ": texFFT";
        EXPECT_NEAR(image.at(kLinearToneBin, 0).g, 0.5 * 255, 3) << c.time << ": texFFTSmoothed";
        EXPECT_NEAR(image.at(kLinearToneBin, 0).b, 0.5 * c.seconds * 0.25 * 255, 3) << c.time << ": texFFTIntegrated";
        EXPECT_LT(image.at(kLinearToneBin + 10, 0).r, 3) << c.time << ": far from the tone";
        renders.push_back(image);
    }
    // A sequence's frames at the same times are the same images: the time alone says them.
    const Outcome sequence = run_without_display(
        dir, {"--render", "f-%d.png", "--frames", "2", "--first-frame", "1", "--fps", "1", "--size", "1024x1",
              "--channel", "1=tone.wav", "b.glsl"});
    ASSERT_EQ(sequence.status, 0) << sequence.err;
    EXPECT_TRUE(read_png(dir + "/f-1.png").rgb == renders[0].rgb);
    EXPECT_TRUE(read_png(dir + "/f-2.png").rgb == renders[1].rgb);
    const Outcome check = run_without_display(dir, {"--check", "b.glsl"});
    EXPECT_EQ(check.status, 0) << check.err;
    for (const char* name : {"texFFT", "texFFTSmoothed", "texFFTIntegrated"})
        EXPECT_NE(check.err.find(std::string("note: '") + name + "' reads sound: "), std::string::npos) << check.err;
}

// ISF's audioFFT (its MAX a width of half the bins) and audio inputs from the channel's sound
// file, in a render: the spectrum peaks at the tone's bin, halved; the waveform swings over
// half of its range; --check names both.
TEST(SoundInputs, IsfAudioInputsHearTheChannelsSoundFile) {
    const std::string dir = enter_temp_dir();
    make_tone(dir);
    write_file(dir + "/i.fs",
               "/*{\"INPUTS\": [{\"NAME\": \"fft\", \"TYPE\": \"audioFFT\", \"MAX\": 256},\n"
               "  {\"NAME\": \"wave\", \"TYPE\": \"audio\"}]}*/\n"
               "void main() {\n"
               "  float u = isf_FragNormCoord.x;\n"
               "  gl_FragColor = vec4(IMG_NORM_PIXEL(fft, vec2(u, 0.5)).x, IMG_NORM_PIXEL(wave, vec2(u, 0.5)).x,\n"
               "                      IMG_SIZE(fft).x / 1020.0, 1.0);\n"
               "}\n");
    const Outcome run = run_without_display(
        dir, {"--render", "out.png", "--size", "256x1", "--time", "1000", "--channel", "0=tone.wav", "i.fs"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Image image = read_png(dir + "/out.png");
    ASSERT_EQ(image.width, 256);
    EXPECT_EQ(peak_of(red_row(image, 0)), kToneBin / 2);
    EXPECT_LT(image.at(kToneBin / 2 + 20, 0).r, 32) << "far from the tone";
    EXPECT_EQ(image.at(0, 0).b, 64) << "256 wide";
    int low = 255, high = 0;
    for (int x = 0; x < 256; ++x) {
        low = std::min(low, image.at(x, 0).g);
        high = std::max(high, image.at(x, 0).g);
    }
    EXPECT_NEAR(low, 0.25 * 255, 4);
    EXPECT_NEAR(high, 0.75 * 255, 4);
    const Outcome check = run_without_display(dir, {"--check", "i.fs"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.err.find("note: 'fft' reads sound: the spectrum"), std::string::npos) << check.err;
    EXPECT_NE(check.err.find("note: 'wave' reads sound: the waveform"), std::string::npos) << check.err;
}

}  // namespace
