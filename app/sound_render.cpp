// The sound is made and written block after block, so a long render holds only a few
// seconds of it at a time.
#include "app/sound_render.h"

#include "media/sound_mix.h"
#include "media/wav_file.h"
#include "platform/output_file.h"
#include "platform/standard_streams.h"
#include "render/audio_channels.h"
#include "render/sound_shader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// Frames made and written at a time: a few seconds.
static const long long kBlockFrames = 4 * kSoundRate;

// Returns false, after one line on stderr, as soon as the output cannot be opened, filled or
// finished; true means the finished file is in place.
bool write_render_sound(const std::string& path, const std::string& shader_file, double start_ms,
                        double end_ms) {
    // Both ends are rounded to absolute sample numbers, so a range starting where another ends
    // joins it with no gap or overlap. An end before the start is raised to it: the loop then
    // makes no frames.
    const long long first = std::llround(start_ms * kSoundRate / 1000.0);
    const long long end = std::max(first, std::llround(end_ms * kSoundRate / 1000.0));
    const std::vector<std::shared_ptr<const AudioSamples>> music = open_channel_sounds();
    // Only a warning: the file is still written.
    if (!sound_shader_present() && music.empty())
        print_text(stderr, "orvalis: warning: %s has no sound (no mainSound, no sound channel): %s is silence\n",
                   shader_file.c_str(), path.c_str());
    OutputFile output;
    if (!output_file_open(path, &output)) {
        print_text(stderr, "orvalis: cannot write %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    WavWriter wav;
    std::string error;
    bool fine = wav_start(&output, kSoundRate, &wav, &error);
    std::vector<float> stereo;
    // A range of 10 s goes through as blocks of 4, 4 and 2 s. The first failure ends the loop.
    for (long long at = first; at < end && fine; at += kBlockFrames) {
        const int count = static_cast<int>(std::min(kBlockFrames, end - at));
        // Cleared for each block, so nothing of the one before carries over.
        stereo.assign(static_cast<size_t>(count) * 2, 0.0f);
        fine = render_sound_frames(at, count, stereo.data(), &error);
        for (const auto& sound : music) add_looping_sound(*sound, at, count, kSoundRate, stereo.data());
        if (fine) fine = wav_write(&wav, stereo.data(), count, &error);
    }
    std::string end_error;
    // wav_end stands first in the condition so that it runs even after a failure; its message is
    // kept apart and used only when nothing failed earlier, so the first cause is the one
    // reported.
    if (!wav_end(&wav, &end_error) && fine) {
        fine = false;
        error = end_error;
    }
    if (!fine) {
        output_file_abandon(&output);
        print_text(stderr, "orvalis: cannot write %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    // Here the reason comes from errno, not from error.
    if (!output_file_finish(&output)) {
        print_text(stderr, "orvalis: cannot write %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    return true;
}
