// Audio files as channels of the built workbench, run as processes: a two-second chirp made
// here with ffmpeg in several formats, named by --channel, by a "#iChannelN" line (of a single
// pass and of the VS Code extension's passes) and as a JSON export's music and musicstream
// inputs. A render draws the whole 512 x 2 sound texture, which must be the analysis of the
// decoded file at the render's time, with iChannelTime the playback position and
// iChannelResolution 512 x 2; a frame of a sequence equals a render at its time and a split
// sequence the whole; a file that is no sound is said as other unreadable channels are, and
// an export's microphone is silent in a render, with a warning.
#include "media/audio_file.h"
#include "media/sound_analysis.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using Outcome = ProcessOutcome;

// Two seconds of a tone rising from 300 Hz to 4300 Hz, and quieter than full scale, so the
// spectrum and the waveform change with time.
const double kLength = 2.0;

// Makes the chirp in dir as each file, with its ffmpeg output options, in one run of ffmpeg.
void make_chirps(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& files) {
    std::string command = "cd '" + dir +
                          "' && ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc='0.3*sin(2*PI*(300*t+1000*t*t))'"
                          ":s=48000:d=2\"";
    for (const auto& file : files) command += " -map 0 " + file.second + " " + file.first;
    ASSERT_EQ(system(command.c_str()), 0) << command;
}

// Draws the texture texel for pixel, its bottom row the spectrum; green iChannelTime[0] (four
// seconds 255); blue iChannelResolution[0], its width on the bottom row (2048 is 255) and its
// height on the top (8 is 255).
const char* const kCode =
    "void mainImage(out vec4 c, in vec2 p) {\n"
    "  c = vec4(texelFetch(iChannel0, ivec2(p), 0).x, iChannelTime[0] / 4.0,\n"
    "           p.y < 1.0 ? iChannelResolution[0].x / 2048.0 : iChannelResolution[0].y / 8.0, 1.0);\n"
    "}\n";

enum class Naming { option, line, vscode_passes, music, musicstream };
const char* name_of(Naming naming) {
    return naming == Naming::option          ? "--channel"
           : naming == Naming::line          ? "#iChannelN"
           : naming == Naming::vscode_passes ? "#iChannelN with a pass file"
           : naming == Naming::music         ? "JSON music"
                                             : "JSON musicstream";
}

// Writes the shader reading file in channel 0, named as naming says, and returns the
// arguments that render it after those given.
std::vector<std::string> shader_reading(const std::string& dir, const std::string& file, Naming naming,
                                        std::vector<std::string> args) {
    if (naming == Naming::option) args.insert(args.end(), {"--channel", "0=" + file});
    if (naming == Naming::music || naming == Naming::musicstream) {
        const std::string ctype = naming == Naming::music ? "music" : "musicstream";
        write_file(dir + "/s.json",
                   shadertoy_json({{"image", "Image", 0, kCode,
                                    "{\"channel\": 0, \"ctype\": \"" + ctype + "\", \"src\": \"/media/a/" + file +
                                        "\", \"sampler\": {\"filter\": \"linear\", \"wrap\": \"clamp\", "
                                        "\"vflip\": \"true\"}}"}}));
        args.push_back("s.json");
        return args;
    }
    std::string lines;
    if (naming != Naming::option) lines = "#iChannel0 \"file://" + file + "\"\n";
    if (naming == Naming::vscode_passes) {
        lines += "#iChannel1 \"file://pass.glsl\"\n";
        write_file(dir + "/pass.glsl", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n");
    }
    write_file(dir + "/s.fs", lines + kCode);
    args.push_back("s.fs");
    return args;
}

// What the render of a sound texture must show: its bytes, as the analysis gives them.
std::vector<unsigned char> expected_texture(const std::string& path, double seconds) {
    AudioSamples sound;
    std::string error;
    EXPECT_TRUE(read_audio_file(path, &sound, &error)) << error;
    std::vector<unsigned char> bytes(kSoundTextureWidth * kSoundTextureHeight);
    sound_texture_at(sound, seconds, bytes.data());
    return bytes;
}

// The texture a 512 x 2 render drew, bottom row (the spectrum) first.
std::vector<unsigned char> drawn_texture(const Image& image) {
    std::vector<unsigned char> bytes;
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < image.width; ++x) bytes.push_back(image.at(x, 1 - row).r);
    return bytes;
}

// The first texel where two textures differ, as "row R, x X: A against B"; "" when equal.
std::string first_difference(const std::vector<unsigned char>& got, const std::vector<unsigned char>& want) {
    if (got.size() != want.size()) return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "row " + std::to_string(i / 512) + ", x " + std::to_string(i % 512) + ": " +
                   std::to_string(got[i]) + " against " + std::to_string(want[i]);
    return "";
}

bool near(int got, double want) { return std::abs(got - static_cast<int>(want + 0.5)) <= 1; }

TEST(AudioRenders, RenderDrawsTheAnalysisAtItsTime) {
    const std::string dir = enter_temp_dir();
    struct Case {
        Naming naming;
        const char* file;    // its name tells nothing: the content does
        const char* output;  // ffmpeg's options
        int ms;              // --time
    };
    const Case cases[] = {
        {Naming::option, "track.ogg", "-c:a libvorbis", 900},
        {Naming::line, "track.mp3", "-c:a libmp3lame", 2700},  // looped: 0.7 s in
        {Naming::vscode_passes, "sound.jpg", "-f flac", 1250},
        {Naming::music, "track.flac", "-c:a flac", 300},
        {Naming::musicstream, "track.wav", "-c:a pcm_s16le", 1999},
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const Case& c : cases) files.emplace_back(c.file, c.output);
    make_chirps(dir, files);
    for (const Case& c : cases) {
        const std::string where = std::string(name_of(c.naming)) + " reading " + c.file;
        const Outcome run = run_without_display(
            dir, shader_reading(dir, c.file, c.naming, {"--render", "out.png", "--size", "512x2", "--time",
                                                        std::to_string(c.ms)}));
        ASSERT_EQ(run.status, 0) << where << "\n" << run.err;
        EXPECT_EQ(run.err, "") << where;
        const Image image = read_png(dir + "/out.png");
        ASSERT_EQ(image.width, 512) << where;
        const std::vector<unsigned char> want = expected_texture(dir + "/" + c.file, c.ms / 1000.0);
        EXPECT_EQ(first_difference(drawn_texture(image), want), "") << where;
        // Not all silence: the chirp is heard.
        EXPECT_GT(*std::max_element(want.begin(), want.begin() + 512), 100) << where;
        const double position = c.ms / 1000.0 - (c.ms >= 2000 ? kLength : 0.0);
        EXPECT_TRUE(near(image.at(0, 0).g, position / 4.0 * 255.0)) << where << ": iChannelTime " << image.at(0, 0).g;
        EXPECT_TRUE(near(image.at(0, 1).b, 512.0 / 2048.0 * 255.0)) << where << ": width " << image.at(0, 1).b;
        EXPECT_TRUE(near(image.at(0, 0).b, 2.0 / 8.0 * 255.0)) << where << ": height " << image.at(0, 0).b;
    }
}

// Reads the frames first to first + count - 1 of a sequence, and removes them.
std::vector<std::vector<unsigned char>> read_frames(const std::string& dir, const std::string& prefix, int first,
                                                    int count) {
    std::vector<std::vector<unsigned char>> frames;
    for (int i = first; i < first + count; ++i) {
        char name[64];
        snprintf(name, sizeof name, "%s-%04d.png", prefix.c_str(), i);
        frames.push_back(drawn_texture(read_png(dir + "/" + name)));
        unlink((dir + "/" + name).c_str());
    }
    return frames;
}

// At 10 frames a second from 300 ms, frame 3 is at 600 ms: as a render at that time draws it,
// and a sequence started at frame 3 draws what the whole one did, whichever way it is named.
TEST(AudioRenders, SequenceFramesEqualRendersAtTheirTimes) {
    const std::string dir = enter_temp_dir();
    make_chirps(dir, {{"track.ogg", "-c:a libvorbis"}});
    for (Naming naming : {Naming::option, Naming::music}) {
        const std::vector<std::string> common{"--size", "512x2", "--fps", "10", "--time", "300"};
        std::vector<std::string> whole{"--render", "whole-%04d.png", "--frames", "6"};
        whole.insert(whole.end(), common.begin(), common.end());
        std::vector<std::string> part{"--render", "part-%04d.png", "--frames", "3", "--first-frame", "3"};
        part.insert(part.end(), common.begin(), common.end());
        for (const auto& args : {whole, part, std::vector<std::string>{"--render", "one.png", "--size", "512x2",
                                                                         "--time", "600"}}) {
            const Outcome run = run_without_display(dir, shader_reading(dir, "track.ogg", naming, args));
            ASSERT_EQ(run.status, 0) << name_of(naming) << "\n" << run.err;
        }
        const auto all = read_frames(dir, "whole", 0, 6);
        const auto later = read_frames(dir, "part", 3, 3);
        EXPECT_NE(all[0], all[1]) << name_of(naming) << ": the texture does not follow time";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(first_difference(later[static_cast<size_t>(i)], all[static_cast<size_t>(3 + i)]), "")
                << name_of(naming) << ": frame " << 3 + i;
        EXPECT_EQ(first_difference(drawn_texture(read_png(dir + "/one.png")), all[3]), "") << name_of(naming);
        EXPECT_EQ(first_difference(all[3], expected_texture(dir + "/track.ogg", 0.6)), "") << name_of(naming);
    }
}

TEST(AudioRenders, AFileThatIsNoSoundIsSaid) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/track.ogg", "nothing\n");
    const std::vector<std::string> render{"--render", "out.png", "--size", "4x2"};
    const std::string said = "cannot load 'track.ogg' (not a PNG, JPEG or HDR picture, a volume, a video or a sound)";
    const Outcome by_option = run_without_display(dir, shader_reading(dir, "track.ogg", Naming::option, render));
    EXPECT_EQ(by_option.status, 2) << by_option.err;
    EXPECT_NE(by_option.err.find("--channel 0: " + said), std::string::npos) << by_option.err;
    for (Naming naming : {Naming::line, Naming::music}) {
        const Outcome run = run_without_display(dir, shader_reading(dir, "track.ogg", naming, render));
        ASSERT_EQ(run.status, 0) << name_of(naming) << "\n" << run.err;
        EXPECT_NE(run.err.find("warning: "), std::string::npos) << name_of(naming) << ": " << run.err;
        EXPECT_NE(run.err.find(said.substr(said.find('\'') + 1)), std::string::npos) << name_of(naming) << ": " << run.err;
        const Image image = read_png(dir + "/out.png");
        ASSERT_EQ(image.width, 4);
        EXPECT_EQ(image.at(0, 1).r, 0) << name_of(naming) << ": not black";
        EXPECT_EQ(image.at(0, 1).b, 0) << name_of(naming) << ": a black channel has no size";
    }
    // An export's music whose file is not beside it, and its microphone, which a render never
    // reads.
    write_file(dir + "/s.json",
               shadertoy_json({{"image", "Image", 0, kCode,
                                "{\"channel\": 0, \"ctype\": \"music\", \"src\": \"/media/a/gone.mp3\"}, "
                                "{\"channel\": 1, \"ctype\": \"mic\", \"src\": \"\"}"}}));
    const Outcome missing = run_without_display(dir, {"--render", "out.png", "--size", "4x2", "s.json"});
    ASSERT_EQ(missing.status, 0) << missing.err;
    EXPECT_NE(missing.err.find("iChannel0: cannot load '"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("gone.mp3"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("orvalis: warning: the microphone is silent: only the window reads it"),
              std::string::npos)
        << missing.err;
}

}  // namespace
