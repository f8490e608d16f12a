// The sound output on the system's own server or device: frames queued are taken as the
// device plays them, a restart drops what waits, and where there is no server or device the
// output fails at once, saying why, and takes nothing. Run with a sound server
// (scripts/with-sound-server sets PULSE_SERVER; wine's driver plays to it too) the output
// must play.
#include "platform/audio_output.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Polls until ready() is true; false when it is not within kScreenWaitSeconds (a ceiling
// against hanging, never a speed target).
bool comes(const std::function<bool()>& ready) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kScreenWaitSeconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(AudioOutput, PlaysWhatIsQueuedOrSaysWhyNot) {
    audio_output_open();
    ASSERT_TRUE(comes([] { return audio_output_state() != OutputState::starting; }));
    if (audio_output_state() == OutputState::failed) {
        EXPECT_EQ(std::getenv("PULSE_SERVER"), nullptr) << audio_output_error();
        EXPECT_NE(audio_output_error(), "");
        const float frame[2] = {0.5f, 0.5f};
        EXPECT_EQ(audio_output_write(frame, 1), 0);
        EXPECT_EQ(audio_output_delay(), -1);
        audio_output_close();
        EXPECT_EQ(audio_output_state(), OutputState::closed);
        return;
    }
    ASSERT_EQ(audio_output_state(), OutputState::playing);
    // A quarter of a second of a tone, queued at once, waits until the device takes it.
    const int frames = kOutputRate / 4;
    std::vector<float> tone(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i)
        tone[static_cast<size_t>(i) * 2] = tone[static_cast<size_t>(i) * 2 + 1] =
            0.25f * std::sin(static_cast<float>(i) * 0.1f);
    EXPECT_EQ(audio_output_write(tone.data(), frames), frames);
    ASSERT_TRUE(comes([] { return audio_output_delay() >= 0; }));
    const int queued = audio_output_queued();
    EXPECT_GE(audio_output_delay(), queued);
    ASSERT_TRUE(comes([] { return audio_output_queued() == 0; }));
    EXPECT_GE(audio_output_delay(), 0);
    // Queued again, then a restart with ten frames drops all but those.
    EXPECT_EQ(audio_output_write(tone.data(), frames), frames);
    audio_output_restart(tone.data(), 10);
    EXPECT_LE(audio_output_queued(), 10);
    // The ring holds a second: more is refused, not waited for.
    std::vector<float> long_sound(static_cast<size_t>(kOutputRate) * 4, 0.0f);
    EXPECT_LE(audio_output_write(long_sound.data(), kOutputRate * 2), kOutputRate);
    audio_output_close();
    EXPECT_EQ(audio_output_state(), OutputState::closed);
}

}  // namespace
