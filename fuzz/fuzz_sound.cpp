// Sound files: the input written to a temporary file and decoded, and a WAV written from the
// input's bytes read back. A sound read has a rate, no more samples than allowed and no room
// kept for more than it has; the WAV written reads back as its frames, each the mean of its two
// channels to 16 bits.
#include "fuzz_support.h"

#include "media/audio_file.h"
#include "media/wav_file.h"

#include <cmath>
#include <cstdint>
#include <string>

static void write_and_read_back(const uint8_t* data, size_t size, const std::string& folder) {
    const size_t frames = std::min<size_t>(size / 2, 4096);
    if (frames == 0) return;
    std::vector<float> stereo(frames * 2);
    for (size_t i = 0; i < frames * 2; ++i)
        stereo[i] = (static_cast<int>(data[i % size]) - 128) / 100.0f;  // some beyond -1..1
    const std::string path = folder + "/written.wav";
    OutputFile output;
    fuzz_check(output_file_open(path, &output, false), "cannot open " + path);
    WavWriter wav;
    std::string error;
    const int rate = 8000 + data[0] * 100;
    fuzz_check(wav_start(&output, rate, &wav, &error), "wav_start: " + error);
    fuzz_check(wav_write(&wav, stereo.data(), static_cast<long long>(frames), &error),
               "wav_write: " + error);
    fuzz_check(wav_end(&wav, &error), "wav_end: " + error);
    fuzz_check(output_file_finish(&output), "cannot finish " + path);

    AudioSamples sound;
    fuzz_check(read_audio_file(path, &sound, &error), "the WAV written does not read: " + error);
    fuzz_check(sound.rate == rate, "the WAV reads at another rate");
    fuzz_check(sound.samples.size() == frames, "the WAV reads as another number of samples");
    for (size_t i = 0; i < frames; ++i) {
        const float left = std::max(-1.0f, std::min(1.0f, stereo[2 * i]));
        const float right = std::max(-1.0f, std::min(1.0f, stereo[2 * i + 1]));
        fuzz_check(std::fabs(sound.samples[i] - (left + right) / 2) < 2.0f / 32768,
                   "sample " + std::to_string(i) + " reads back otherwise");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = make_fuzz_folder();
    const std::string path = folder + "/sound";
    write_fuzz_file(path, std::string(reinterpret_cast<const char*>(data), size));
    is_audio_file(path);
    AudioSamples sound;
    std::string error;
    if (read_audio_file(path, &sound, &error)) {
        fuzz_check(sound.rate > 0, "a sound without a rate");
        fuzz_check(!sound.samples.empty(), "a sound without samples");
        fuzz_check(static_cast<long long>(sound.samples.size()) <= kMaxAudioSamples,
                   "more samples than allowed");
        for (float sample : sound.samples) fuzz_check(std::isfinite(sample), "a sample is no number");
        // Room is kept for the samples decoded, not for what a header claims: at most a minute
        // at 48 kHz ahead, else what growing by doubling takes.
        fuzz_check(sound.samples.capacity() <= std::max<size_t>(2 * sound.samples.size(), 60 * 48000),
                   "room for " + std::to_string(sound.samples.capacity()) + " samples kept for " +
                       std::to_string(sound.samples.size()));
    } else {
        fuzz_check(!error.empty(), "a sound refused without saying why");
    }
    write_and_read_back(data, size, folder);
    remove_fuzz_folder(folder);
    return 0;
}
