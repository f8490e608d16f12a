// The audio decoder and the sound texture on sounds the tests make with ffmpeg: each format
// decoded to one channel at its rate, files told by content and refused when they are no
// sound or too long; a tone's spectrum peak in bin round(f * 1024 / rate) at the level the
// decibel mapping says, silence and a square wave in the waveform row, the smoothing's rise
// after an onset and the loop over the sound's length.
#include "media/audio_file.h"
#include "media/sound_analysis.h"
#include "render/audio_channels.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// A sound to make: ffmpeg's expression source (one expression a channel, split by '|') at
// rate for seconds, written to file with ffmpeg's output options.
struct Sound {
    std::string file, expression;
    int rate;
    double seconds;
    std::string output;
};

// Makes the sounds in dir, with one run of ffmpeg.
void make_sounds(const std::string& dir, const std::vector<Sound>& sounds) {
    std::string inputs, outputs;
    for (size_t i = 0; i < sounds.size(); ++i) {
        const Sound& s = sounds[i];
        inputs += " -f lavfi -i \"aevalsrc='" + s.expression + "':s=" + std::to_string(s.rate) +
                  ":d=" + std::to_string(s.seconds) + "\"";
        outputs += " -map " + std::to_string(i) + " " + s.output + " " + s.file;
    }
    const std::string command = "cd '" + dir + "' && ffmpeg -nostdin -v error -y" + inputs + outputs;
    ASSERT_EQ(system(command.c_str()), 0) << command;
}

void make_sound(const std::string& dir, const std::string& file, const std::string& expression,
                int rate, double seconds, const std::string& output) {
    make_sounds(dir, {{file, expression, rate, seconds, output}});
}

std::vector<unsigned char> texture_at(const AudioSamples& sound, double seconds) {
    std::vector<unsigned char> bytes(kSoundTextureWidth * kSoundTextureHeight);
    sound_texture_at(sound, seconds, bytes.data());
    return bytes;
}

float peak(const AudioSamples& sound) {
    float most = 0.0f;
    for (float sample : sound.samples) most = std::max(most, std::fabs(sample));
    return most;
}

TEST(AudioFile, EachFormatDecodesToOneChannelAtItsRate) {
    const std::string dir = enter_temp_dir();
    struct Case {
        const char* file;
        const char* output;  // ffmpeg's options
        int channels;
        int rate;            // the file's (Opus always decodes at 48 kHz)
    };
    const Case cases[] = {
        {"tone.wav", "-c:a pcm_s16le", 1, 44100},
        {"stereo.wav", "-c:a pcm_f32le", 2, 22050},
        {"tone.flac", "-c:a flac", 2, 48000},
        {"tone.ogg", "-c:a libvorbis", 1, 44100},
        {"tone.opus", "-c:a libopus", 2, 48000},
        {"tone.mp3", "-c:a libmp3lame", 2, 44100},
    };
    // Left at 0.5, right at -0.5 where there are two: their mean is silence; one alone is a
    // tone of 0.5.
    const std::string tone = "0.5*sin(2*PI*440*t)";
    std::vector<Sound> sounds;
    for (const Case& c : cases)
        sounds.push_back({c.file, c.channels == 2 ? tone + "|-" + tone : tone, c.rate, 0.5, c.output});
    make_sounds(dir, sounds);
    for (const Case& c : cases) {
        AudioSamples sound;
        std::string error;
        ASSERT_TRUE(is_audio_file(dir + "/" + c.file)) << c.file;
        ASSERT_TRUE(read_audio_file(dir + "/" + c.file, &sound, &error)) << c.file << ": " << error;
        EXPECT_EQ(sound.rate, c.rate) << c.file;
        // Encoders pad a little at either end.
        const double seconds = static_cast<double>(sound.samples.size()) / sound.rate;
        EXPECT_GE(seconds, 0.49) << c.file;
        EXPECT_LE(seconds, 0.6) << c.file;
        if (c.channels == 2)
            EXPECT_LT(peak(sound), 0.05f) << c.file << ": the channels are not mixed down";
        else
            EXPECT_NEAR(peak(sound), 0.5f, 0.05f) << c.file;
    }
}

TEST(AudioFile, ContentNotNameSaysWhatIsASound) {
    const std::string dir = enter_temp_dir();
    make_sound(dir, "sound.png", "0.5*sin(2*PI*440*t)", 8000, 0.2, "-f wav");
    ASSERT_EQ(system(("cd '" + dir + "' && convert -size 4x4 xc:red png:picture.wav && "
                      "echo nothing > text.mp3 && mkdir folder.ogg && mkfifo pipe.wav").c_str()),
              0);
    AudioSamples sound;
    std::string error;
    EXPECT_TRUE(is_audio_file(dir + "/sound.png"));
    EXPECT_TRUE(read_audio_file(dir + "/sound.png", &sound, &error)) << error;
    EXPECT_EQ(sound.rate, 8000);
    struct Refused {
        const char* file;
        const char* error;
    };
    const Refused refused[] = {{"picture.wav", "not an audio file"},
                               {"text.mp3", "not an audio file"},
                               {"folder.ogg", "not a regular file"},
                               {"pipe.wav", "not a regular file"},
                               {"missing.wav", "No such file or directory"}};
    for (const Refused& r : refused) {
        EXPECT_FALSE(is_audio_file(dir + "/" + r.file)) << r.file;
        sound.samples.assign(3, 1.0f);
        EXPECT_FALSE(read_audio_file(dir + "/" + r.file, &sound, &error)) << r.file;
        EXPECT_EQ(error, r.error) << r.file;
        EXPECT_TRUE(sound.samples.empty()) << r.file;
    }
}

// Thirty-one minutes at 1 kHz: a small file, refused for its length.
TEST(AudioFile, TooLongIsRefused) {
    const std::string dir = enter_temp_dir();
    make_sounds(dir, {{"long.wav", "0", 1000, 31 * 60, "-c:a pcm_u8"}, {"short.wav", "0", 1000, 29 * 60, "-c:a pcm_u8"}});
    AudioSamples sound;
    std::string error;
    EXPECT_TRUE(is_audio_file(dir + "/long.wav"));
    EXPECT_FALSE(read_audio_file(dir + "/long.wav", &sound, &error));
    EXPECT_EQ(error, "longer than 30 minutes at 1000 Hz");
    EXPECT_TRUE(read_audio_file(dir + "/short.wav", &sound, &error)) << error;
}

// A FLAC file's header says how many samples it holds; one that claims 30 minutes at 48 kHz in
// a few hundred bytes decodes to the samples it has, without keeping room for those it claims.
TEST(AudioFile, LengthClaimedBeyondTheDataTakesNoRoomForIt) {
    const std::string dir = enter_temp_dir();
    make_sound(dir, "short.flac", "sin(440*2*PI*t)", 48000, 0.01, "-c:a flac");
    FILE* file = fopen((dir + "/short.flac").c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    // STREAMINFO comes first, after "fLaC" and its block header: the total samples are the low
    // 36 bits of its bytes 10 to 17.
    unsigned char field[8];
    ASSERT_EQ(fseek(file, 8 + 10, SEEK_SET), 0);
    ASSERT_EQ(fread(field, 1, 8, file), 8u);
    unsigned long long value = 0;
    for (unsigned char byte : field) value = value << 8 | byte;
    const unsigned long long claimed = 86000000;  // just under 30 minutes
    value = (value & ~((1ULL << 36) - 1)) | claimed;
    for (int i = 7; i >= 0; --i, value >>= 8) field[i] = static_cast<unsigned char>(value);
    ASSERT_EQ(fseek(file, 8 + 10, SEEK_SET), 0);
    ASSERT_EQ(fwrite(field, 1, 8, file), 8u);
    fclose(file);

    AudioSamples sound;
    std::string error;
    ASSERT_TRUE(read_audio_file(dir + "/short.flac", &sound, &error)) << error;
    EXPECT_GT(sound.samples.size(), 0u);
    EXPECT_LT(sound.samples.size(), 48000u);
    EXPECT_LE(sound.samples.capacity(), 60u * 48000);  // not the 344 MB claimed
}

// The byte a steady tone of amplitude at a bin's own frequency gives: the Blackman window
// keeps 0.42 of it, split between the bin and its mirror; the smoothing has reached all but
// 0.8^17 of it.
int steady_tone_byte(double amplitude) {
    const double magnitude = amplitude * 0.42 / 2 * (1 - std::pow(0.8, 17));
    return static_cast<int>(std::floor(255.0 / 70.0 * (20 * std::log10(magnitude) + 100)));
}

// A rebuild takes a sound decoded before while its file is as it was; a file written since is
// decoded again.
TEST(AudioFile, ChannelsDecodeAFileOnceUntilItChanges) {
    const std::string dir = enter_temp_dir();
    make_sound(dir, "song.wav", "0.5*sin(2*PI*440*t)", 8000, 0.5, "");
    std::string error;
    const std::shared_ptr<const AudioSamples> first = read_channel_audio(dir + "/song.wav", &error);
    ASSERT_NE(first, nullptr) << error;
    EXPECT_EQ(read_channel_audio(dir + "/song.wav", &error), first);
    make_sound(dir, "song.wav", "0.5*sin(2*PI*440*t)", 8000, 1.0, "");
    const std::shared_ptr<const AudioSamples> second = read_channel_audio(dir + "/song.wav", &error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_NE(second, first);
    EXPECT_EQ(second->samples.size(), 2 * first->samples.size());
}

TEST(SoundTexture, ToneLandsInItsBin) {
    const std::string dir = enter_temp_dir();
    struct Case {
        int rate;
        double frequency;
        bool centred;  // on its bin's own frequency
    };
    const Case cases[] = {{48000, 1875, true},          // bin 40
                          {44100, 44100.0 / 1024 * 300, true},
                          {44100, 1000, false},         // bin 23.2
                          {22050, 5000, false}};        // bin 232.2
    std::vector<Sound> sounds;
    for (const Case& c : cases)
        sounds.push_back({"tone" + std::to_string(sounds.size()) + ".wav",
                          "0.1*sin(2*PI*" + std::to_string(c.frequency) + "*t)", c.rate, 1.0, "-c:a pcm_f32le"});
    make_sounds(dir, sounds);
    for (size_t i = 0; i < sounds.size(); ++i) {
        const Case& c = cases[i];
        AudioSamples sound;
        std::string error;
        ASSERT_TRUE(read_audio_file(dir + "/" + sounds[i].file, &sound, &error)) << error;
        const std::vector<unsigned char> bytes = texture_at(sound, 0.8);
        const int bin = static_cast<int>(std::lround(c.frequency * 1024 / c.rate));
        const std::string where = std::to_string(c.frequency) + " Hz at " + std::to_string(c.rate);
        const int highest = static_cast<int>(std::max_element(bytes.begin(), bytes.begin() + 512) - bytes.begin());
        EXPECT_EQ(highest, bin) << where;
        if (c.centred) {
            EXPECT_NEAR(bytes[static_cast<size_t>(bin)], steady_tone_byte(0.1), 1) << where;
        }
        // Away from the window's main lobe, little: Blackman's side lobes are 58 dB down, where
        // a plainer window's leak reaches bytes near 100.
        int far = 0;
        for (int k = 0; k < 512; ++k) {
            if (std::abs(k - bin) < 5) continue;
            far = std::max(far, static_cast<int>(bytes[static_cast<size_t>(k)]));
        }
        EXPECT_LT(far, 40) << where;
    }
}

TEST(SoundTexture, SilenceAndSquareWaveform) {
    const std::string dir = enter_temp_dir();
    // A square wave of period 128 samples between 0.5 and -0.5, after half a second of silence.
    make_sound(dir, "square.wav", "if(lt(t,0.5),0,if(lt(mod(n,128),64),0.5,-0.5))", 48000, 1.0, "-c:a pcm_f32le");
    AudioSamples sound;
    std::string error;
    ASSERT_TRUE(read_audio_file(dir + "/square.wav", &sound, &error)) << error;
    const std::vector<unsigned char> silent = texture_at(sound, 0.4);
    for (int x = 0; x < 512; ++x) {
        EXPECT_EQ(silent[static_cast<size_t>(x)], 0) << "spectrum " << x;
        EXPECT_EQ(silent[static_cast<size_t>(512 + x)], 128) << "waveform " << x;
    }
    // The last 512 samples before sample 36000 (0.75 s): 128 * (1 + 0.5) and 128 * (1 - 0.5),
    // in runs of 64 as the samples' numbers say.
    const std::vector<unsigned char> square = texture_at(sound, 0.75);
    for (int x = 0; x < 512; ++x) {
        const int n = 36000 - 512 + x;
        EXPECT_EQ(square[static_cast<size_t>(512 + x)], n % 128 < 64 ? 192 : 64) << "waveform " << x;
    }
    // Before time 0 nothing has played.
    const std::vector<unsigned char> before = texture_at(sound, -3.0);
    EXPECT_EQ(before, silent);
}

TEST(SoundTexture, SmoothingRisesAfterAnOnsetAndTheSoundLoops) {
    const std::string dir = enter_temp_dir();
    // Half a second of silence, then a tone in bin 40.
    make_sound(dir, "onset.wav", "if(lt(t,0.5),0,0.1*sin(2*PI*1875*t))", 48000, 1.0, "-c:a pcm_f32le");
    AudioSamples sound;
    std::string error;
    ASSERT_TRUE(read_audio_file(dir + "/onset.wav", &sound, &error)) << error;
    // 1024 samples after the onset only the latest analysis has the whole tone: 0.2 of it,
    // 14 dB down (35 bytes), rising to the steady level.
    const int just_after = texture_at(sound, 0.5 + 1024.0 / 48000)[40];
    const int later = texture_at(sound, 0.55)[40];
    const int steady = texture_at(sound, 0.95)[40];
    EXPECT_NEAR(just_after, steady_tone_byte(0.1 * 0.2 / (1 - std::pow(0.8, 17))), 2);
    EXPECT_LT(just_after, later);
    EXPECT_LT(later, steady);
    EXPECT_NEAR(steady, steady_tone_byte(0.1), 1);
    // A second later the sound has looped: the same texture, once what the analyses see has
    // played once.
    for (double t : {0.5 + 1024.0 / 48000, 0.55, 0.95})
        EXPECT_EQ(texture_at(sound, t), texture_at(sound, t + 1.0)) << t;
    // Its start follows its end on the loop: the tone before the silence.
    EXPECT_GT(texture_at(sound, 1.1)[40], 100);
    EXPECT_EQ(texture_at(sound, 0.1)[40], 0);
}

}  // namespace
