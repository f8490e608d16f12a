// What the window plays. The mixer's frames against the file at the shader's time; then the
// built workbench in a window on a real sound server (a private PulseAudio with a null sink,
// started by scripts/with-sound-server), recorded from the sink's monitor: the channel's tone
// is heard, held time is silent and release brings the tone back; and with no server the
// window runs and says so once.
#include "app/sound_playback.h"
#include "platform/audio_output.h"
#include "test_support.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <atomic>
#include <thread>
#include <vector>

namespace {

const char kTitle[] = "ImGui+demoscene example";
// Reads the channel, so that it is what the image shows too.
const char kChannelShader[] =
    "uniform sampler2D iChannel0;\n"
    "void main(){gl_FragColor=vec4(texture2D(iChannel0,vec2(0.3,0.25)).r);}\n";

// A sound of these samples at a rate.
std::shared_ptr<const AudioSamples> sound_of(std::vector<float> samples, int rate) {
    auto sound = std::make_shared<AudioSamples>();
    sound->samples = std::move(samples);
    sound->rate = rate;
    return sound;
}

TEST(SoundPlayback, FramesAreTheFilesSamplesAtTheShadersTimeLooping) {
    // A ramp of 100 samples, so each sample says where it is.
    std::vector<float> ramp(100);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 100.0f;
    struct Case {
        int rate;
        long long frame;   // of the stream at 44100 Hz
        float expected;    // heard there
    };
    const Case cases[] = {
        {44100, 0, 0.0f},        {44100, 37, 0.37f},     {44100, 100, 0.0f},  // looped
        {44100, 4410037, 0.37f}, {44100, -1, 0.0f},      {44100, -50, 0.0f},  // before 0
        {22050, 2, 0.01f},       {22050, 3, 0.015f},     {22050, 201, 0.005f},  // half way
        {88200, 10, 0.2f},       {88200, 51, 0.02f},
    };
    for (const Case& c : cases) {
        float stereo[2] = {0.25f, -0.25f};  // mixing adds
        mix_sounds({sound_of(ramp, c.rate)}, c.frame, 1, stereo);
        EXPECT_NEAR(stereo[0], 0.25f + c.expected, 1e-5) << c.rate << " Hz, frame " << c.frame;
        EXPECT_NEAR(stereo[1], -0.25f + c.expected, 1e-5) << c.rate << " Hz, frame " << c.frame;
    }
    // Two sounds add; an empty one adds nothing.
    std::vector<float> stereo(8, 0.0f);
    mix_sounds({sound_of(ramp, 44100), sound_of({0.5f}, 44100), sound_of({}, 44100)}, 10, 4,
               stereo.data());
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(stereo[static_cast<size_t>(i) * 2], 0.6f + 0.01f * i, 1e-5);
}

// ---- in a window, heard on a real sound server ---------------------------------------------

// One second of the sink's monitor, mono, as -1..1 samples; empty when it cannot be recorded.
std::vector<float> record(double seconds) {
    const size_t frames = static_cast<size_t>(seconds * 44100);
    FILE* pipe = popen("parec -d out.monitor --raw --format=s16le --rate=44100 --channels=1 "
                       "--latency-msec=20 2>/dev/null", "r");
    if (!pipe) return {};
    std::vector<short> raw(frames);
    const size_t got = fread(raw.data(), sizeof(short), frames, pipe);
    pclose(pipe);
    std::vector<float> samples;
    for (size_t i = 0; i < got; ++i) samples.push_back(raw[i] / 32768.0f);
    return got == frames ? samples : std::vector<float>{};
}

float peak(const std::vector<float>& samples) {
    float most = 0;
    for (float s : samples) most = std::max(most, std::fabs(s));
    return most;
}

float rms(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / samples.size()));
}

// The frequency of a tone from its rising zero crossings.
double frequency(const std::vector<float>& samples) {
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
    return crossings * 44100.0 / static_cast<double>(samples.size());
}

// True once a second recorded is the tone throughout (its level and nothing else), else
// false when none is within kScreenWaitSeconds: a slow frame may drop a short gap in.
// Records until heard says yes or kScreenWaitSeconds have passed (wait_until's count of tries
// would take each recording's length that many times).
bool hears_within(const std::function<bool()>& heard) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kScreenWaitSeconds);
    while (std::chrono::steady_clock::now() < deadline)
        if (heard()) return true;
    return false;
}

bool hears_tone(double hz, std::vector<float>* heard) {
    return hears_within([&] {
        *heard = record(1.0);
        return rms(*heard) > 0.3f && std::fabs(frequency(*heard) - hz) < hz * 0.01;
    });
}

bool hears_silence() {
    return hears_within([] { return peak(record(0.5)) < 1e-3f; });
}

// The tone of each 50 ms of a recording: 0 where it is silent (or no steady tone), else the
// one of tones nearest its frequency.
std::vector<int> tones_of(const std::vector<float>& samples, const std::vector<int>& tones) {
    const size_t window = 2205;
    std::vector<int> found;
    for (size_t at = 0; at + window <= samples.size(); at += window) {
        const std::vector<float> part(samples.begin() + static_cast<long>(at),
                                      samples.begin() + static_cast<long>(at + window));
        int nearest = 0;
        if (rms(part) > 0.3f) {
            const double hz = frequency(part);
            for (int tone : tones)
                if (std::fabs(hz - tone) < 40) nearest = tone;
        }
        found.push_back(nearest);
    }
    return found;
}

class SoundWindow : public testing::Test {
protected:
    void SetUp() override {
        dir_ = enter_temp_dir();
        write_file(dir_ + "/shader.fs", kChannelShader);
        // 660 Hz for 4 s: whole periods, so the loop is seamless.
        ASSERT_EQ(std::system("sox -n -r 44100 -c 1 tone.wav synth 4 sine 660 vol 0.5"), 0);
    }
    void TearDown() override {
        if (pid_ > 0) {
            if (window_) send_close_request(window_);
            wait_process(pid_, 10);
        }
    }
    void start(const char* sound = "tone.wav") {
        start_with({"--channel", std::string("0=") + sound, "shader.fs"});
    }
    void start_with(const std::vector<std::string>& args) {
        pid_ = start_process(ORVALIS_BINARY, dir_, dir_ + "/stderr.txt", true, args);
        window_ = find_window(kTitle, kScreenWaitSeconds, pid_);
        ASSERT_NE(window_, 0u);
        ASSERT_TRUE(wait_for_focus(window_));
    }
    int close() {
        send_close_request(window_);
        const int status = wait_process(pid_, kScreenWaitSeconds);
        pid_ = 0;
        return status;
    }
    std::string stderr_text() { return read_file(dir_ + "/stderr.txt"); }
    std::string dir_;
    int pid_ = 0;
    unsigned long window_ = 0;
};

TEST_F(SoundWindow, PlaysTheChannelsToneAndHeldTimeIsSilent) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no sound server: run under scripts/with-sound-server";
    start();
    std::vector<float> heard;
    ASSERT_TRUE(hears_tone(660, &heard)) << "level " << rms(heard) << ", " << frequency(heard) << " Hz";
    // Space holds time: silence, and it stays so, also while the pointer moving over the
    // window keeps frames coming (a held window otherwise rests, and nothing is queued).
    ASSERT_TRUE(xdotool("key space"));
    ASSERT_TRUE(hears_silence());
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(window_geometry(window_, &x, &y, &w, &h));
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(x + w - 100) + " " + std::to_string(y + h - 100)));
    std::atomic<bool> recorded{false};
    std::thread mover([&recorded] {
        while (!recorded) {
            xdotool("mousemove_relative 5 0");
            xdotool("mousemove_relative -- -5 0");
        }
    });
    const std::vector<float> held = record(1.5);
    recorded = true;
    mover.join();
    EXPECT_LT(peak(held), 1e-3f);
    // Released, the tone again.
    ASSERT_TRUE(xdotool("key space"));
    EXPECT_TRUE(hears_tone(660, &heard)) << "level " << rms(heard) << ", " << frequency(heard) << " Hz";
    EXPECT_EQ(close(), 0);
    EXPECT_EQ(stderr_text(), "");
}

// A sound shader of a tone, drawn black; its frequency is written in.
std::string sound_shader(int hz) {
    return "vec2 mainSound(int samp, float time) {\n"
           "    return vec2(0.5 * sin(6.2831853 * " + std::to_string(hz) + ".0 * time));\n"
           "}\n";
}

TEST_F(SoundWindow, TheSoundShaderIsHeardAndASaveUnderWatchChangesIt) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no sound server: run under scripts/with-sound-server";
    write_file(dir_ + "/shader.fs", sound_shader(440));
    start_with({"--watch", "shader.fs"});
    std::vector<float> heard;
    ASSERT_TRUE(hears_tone(440, &heard)) << "level " << rms(heard) << ", " << frequency(heard) << " Hz";
    write_file(dir_ + "/shader.fs", sound_shader(880));
    EXPECT_TRUE(hears_tone(880, &heard)) << "level " << rms(heard) << ", " << frequency(heard) << " Hz";
    EXPECT_EQ(close(), 0);
    EXPECT_EQ(stderr_text(), "");
}

// A shader whose frames take about a fifth of a second here: longer than the shortest lead.
const char kSlowShader[] = R"(
void mainImage(out vec4 c, in vec2 p) {
    float a = 0.0;
    for (int i = 0; i < 600; ++i) a += sin(p.x * 0.01 + float(i) + iTime);
    c = vec4(vec3(a * 0.001 + texture(iChannel0, vec2(0.0)).x), 1.0);
}
)";

TEST_F(SoundWindow, ASlowShadersSoundHasNoGapsBetweenItsFrames) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no sound server: run under scripts/with-sound-server";
    write_file(dir_ + "/shader.fs", kSlowShader);
    start();
    ASSERT_TRUE(hears_within([] { return rms(record(0.5)) > 0.1f; }));
    // Every 50 ms of two seconds is the tone: none ran dry while a frame was drawn.
    const std::vector<int> tones = tones_of(record(2.0), {660});
    EXPECT_EQ(std::count(tones.begin(), tones.end(), 0), 0);
    EXPECT_EQ(close(), 0);
}

TEST_F(SoundWindow, TheMicrophoneIsNotPlayedBack) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no sound server: run under scripts/with-sound-server";
    // The server's default source is its sink's monitor: played back, it would feed itself.
    start_with({"--channel", "0=mic", "shader.fs"});
    EXPECT_TRUE(hears_silence());
    EXPECT_EQ(close(), 0);
    EXPECT_EQ(stderr_text(), "");
    start_with({"--channel", "0=tone.wav", "--channel", "1=mic", "shader.fs"});
    std::vector<float> heard;
    EXPECT_TRUE(hears_tone(660, &heard)) << "level " << rms(heard) << ", " << frequency(heard) << " Hz";
    EXPECT_EQ(close(), 0);
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(SoundWindow, AStepOfHeldTimeIsWhereTheSoundResumes) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no sound server: run under scripts/with-sound-server";
    // A second each of four tones, whole periods each: where it plays says what time it is.
    const std::vector<int> tones = {440, 660, 880, 1100};
    std::string parts;
    for (int tone : tones) {
        const std::string part = std::to_string(tone) + ".wav";
        ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 " + part + " synth 1 sine " +
                               std::to_string(tone) + " vol 0.5").c_str()), 0);
        parts += part + " ";
    }
    ASSERT_EQ(std::system(("sox " + parts + "steps.wav").c_str()), 0);
    start("steps.wav");
    // Held in its third or fourth second, then stepped back (Shift+Left, a second a step)
    // to 0, where steps stop.
    std::vector<float> heard;
    ASSERT_TRUE(hears_within([&] {
        heard = record(0.2);
        const std::vector<int> found = tones_of(heard, tones);
        return !found.empty() && (found.back() == 880 || found.back() == 1100);
    }));
    ASSERT_TRUE(xdotool("key space"));
    ASSERT_TRUE(hears_silence());
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(xdotool("key --delay 50 shift+Left"));
    // Released while recording: silence, then the file from its start.
    std::thread released([] {
        usleep(500000);
        xdotool("key space");
    });
    heard = record(2.5);
    released.join();
    std::vector<int> found = tones_of(heard, tones);
    std::string seen;
    for (int tone : found) seen += std::to_string(tone) + " ";
    size_t first = 0;
    while (first < found.size() && found[first] == 0) ++first;
    ASSERT_LT(first, found.size()) << seen;
    EXPECT_EQ(found[first], 440) << seen;
    // Then the next tone, after at most a second of it: at least a second less the output's
    // delay (what is queued and the server's buffer, 0.25 s), which passes before anything
    // queued at the release is heard, and is heard in step with the time, so the sound
    // starts that much into the file.
    size_t next = first;
    while (next < found.size() && found[next] != 660) ++next;
    ASSERT_LT(next, found.size()) << seen;
    EXPECT_GE(next - first, 14u) << seen;
    EXPECT_LE(next - first, 21u) << seen;
    EXPECT_EQ(close(), 0);
}

TEST_F(SoundWindow, WithoutAServerRunsSilentAndWarnsOnce) {
    setenv("PULSE_SERVER", ("unix:" + dir_ + "/no-such-socket").c_str(), 1);
    start();
    // The image reads the channel as ever.
    ASSERT_TRUE(wait_until([&] { return stderr_text().find("warning") != std::string::npos; }));
    ASSERT_TRUE(xdotool("key space"));
    ASSERT_TRUE(xdotool("key space"));
    EXPECT_EQ(close(), 0);
    const std::string err = stderr_text();
    EXPECT_EQ(err.rfind("orvalis: warning: no sound is played (", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

}  // namespace
