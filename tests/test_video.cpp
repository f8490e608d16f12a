// The video decoder on clips the tests make with ffmpeg: 64x48, 10 frames a second, 3 seconds,
// each frame's top half grey at eight times its number and its bottom half white, so that a
// frame's texels say which frame it is and which way up it is. One clip is lossless (FFV1 in
// Matroska), one the common lossy case (H.264 with B-frames in MP4, read with a tolerance).
#include "media/video_file.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const int kWidth = 64, kHeight = 48;
const int kFrames = 30;
// Each frame's grey level is kStep times its number.
const int kStep = 8;

// The generator: frame N's top half at N * kStep, its bottom half white (GBR planar, so the
// lossless clip keeps the exact levels).
const std::string kSource =
    "-f lavfi -i \"nullsrc=s=64x48:r=10:d=3,format=gbrp,"
    "geq=r='if(lt(Y,H/2),N*8,255)':g='if(lt(Y,H/2),N*8,255)':b='if(lt(Y,H/2),N*8,255)'\" ";

void run_ffmpeg(const std::string& dir, const std::string& arguments) {
    const std::string command =
        "cd '" + dir + "' && ffmpeg -nostdin -v error -y " + arguments;
    ASSERT_EQ(system(command.c_str()), 0) << command;
}

struct Clip {
    const char* name;
    const char* file;
    const char* encoding;  // ffmpeg's output options
    int tolerance;         // of a level read back
};

void PrintTo(const Clip& clip, std::ostream* out) { *out << clip.name; }

const Clip kClips[] = {
    {"Lossless", "clip.mkv", "-c:v ffv1", 0},
    {"H264", "clip.mp4", "-c:v libx264 -pix_fmt yuv420p -g 10 -bf 2", 6},
};

// The level of the texel at (x, y), y counted from the bottom row.
int level(const Texels& texels, int x, int y, int component = 0) {
    return texels.bytes[(static_cast<size_t>(y) * static_cast<size_t>(texels.width) +
                         static_cast<size_t>(x)) * 4 + static_cast<size_t>(component)];
}

// Checks that the texels are frame number's picture, right way up: every texel of the top half
// at its grey, every texel of the bottom half white.
void expect_frame(const Texels& texels, int number, int tolerance, const std::string& where) {
    ASSERT_EQ(texels.width, kWidth) << where;
    ASSERT_EQ(texels.height, kHeight) << where;
    ASSERT_EQ(texels.bytes.size(), static_cast<size_t>(kWidth * kHeight * 4)) << where;
    int worst = 0;
    for (int y = 0; y < kHeight; y++) {
        // A row or two at the boundary blurs under chroma subsampling.
        if (y == kHeight / 2 - 1 || y == kHeight / 2) continue;
        const int expected = y < kHeight / 2 ? 255 : number * kStep;
        for (int x = 0; x < kWidth; x++) {
            for (int c = 0; c < 3; c++) {
                worst = std::max(worst, abs(level(texels, x, y, c) - expected));
            }
            EXPECT_EQ(level(texels, x, y, 3), 255);
        }
    }
    EXPECT_LE(worst, tolerance) << where << ": not frame " << number << " (top-left level "
                                << level(texels, 0, kHeight - 1) << ")";
}

class VideoClips : public ::testing::TestWithParam<Clip> {
protected:
    void SetUp() override {
        dir_ = enter_temp_dir();
        run_ffmpeg(dir_, kSource + GetParam().encoding + " " + GetParam().file);
    }
    std::string path() const { return dir_ + "/" + GetParam().file; }
    std::string dir_;
};

TEST_P(VideoClips, TellsItsSizeLengthAndRate) {
    std::string error;
    VideoFile* video = open_video(path(), &error);
    ASSERT_NE(video, nullptr) << error;
    const VideoInfo info = video_info(video);
    EXPECT_EQ(info.width, kWidth);
    EXPECT_EQ(info.height, kHeight);
    EXPECT_NEAR(info.duration, 3.0, 1e-3);
    EXPECT_NEAR(info.frame_rate, 10.0, 1e-6);
    EXPECT_TRUE(is_video_file(path()));
    close_video(video);
}

// The frame shown at a time is the last one starting at or before it, on both sides of frame
// boundaries, and times past the end (or before the start) wrap around the 3 seconds.
TEST_P(VideoClips, FrameShownAtEachTime) {
    struct Case {
        double seconds;
        int frame;
    };
    const Case cases[] = {
        {0.0, 0},    {0.05, 0},  {0.0999, 0}, {0.1, 1},   {0.1001, 1}, {0.3, 3},
        {0.2999, 2}, {1.0, 10},  {2.9, 29},   {2.999, 29}, {3.0, 0},   {3.05, 0},
        {3.1, 1},    {6.25, 2},  {100.0, 10}, {-0.05, 29}, {-3.0, 0},  {1.7, 17},
    };
    std::string error;
    VideoFile* video = open_video(path(), &error);
    ASSERT_NE(video, nullptr) << error;
    for (const Case& c : cases) {
        const std::string where = "at " + std::to_string(c.seconds) + " s";
        Texels texels;
        double frame_seconds = -1;
        ASSERT_TRUE(video_frame_at(video, c.seconds, &texels, &error, &frame_seconds))
            << where << ": " << error;
        expect_frame(texels, c.frame, GetParam().tolerance, where);
        EXPECT_NEAR(frame_seconds, c.frame / 10.0, 1e-9) << where;
    }
    close_video(video);
}

// Decoding every frame in order, backwards, in a scattered order and again gives the same
// bytes for the same time: seeks land on exactly the frame that decoding on reaches.
TEST_P(VideoClips, SameTimeSameBytesInAnyOrder) {
    std::string error;
    VideoFile* video = open_video(path(), &error);
    ASSERT_NE(video, nullptr) << error;
    std::vector<Texels> forward(kFrames);
    for (int n = 0; n < kFrames; n++) {
        Texels& texels = forward[static_cast<size_t>(n)];
        ASSERT_TRUE(video_frame_at(video, n / 10.0 + 0.05, &texels, &error)) << error;
        expect_frame(texels, n, GetParam().tolerance, "frame " + std::to_string(n));
    }
    std::vector<int> order;
    for (int n = kFrames - 1; n >= 0; n--) order.push_back(n);
    for (int n : {7, 23, 2, 29, 0, 15, 14, 28, 1, 11, 11, 5}) order.push_back(n);
    for (int n : order) {
        Texels texels;
        ASSERT_TRUE(video_frame_at(video, n / 10.0 + 0.05, &texels, &error)) << error;
        EXPECT_EQ(texels.bytes, forward[static_cast<size_t>(n)].bytes) << "frame " << n;
    }
    close_video(video);

    // A second opening of the file, asked from the end first.
    video = open_video(path(), &error);
    ASSERT_NE(video, nullptr) << error;
    for (int n : {29, 16, 3}) {
        Texels texels;
        ASSERT_TRUE(video_frame_at(video, n / 10.0, &texels, &error)) << error;
        EXPECT_EQ(texels.bytes, forward[static_cast<size_t>(n)].bytes) << "frame " << n;
    }
    close_video(video);
}

// The decoder thread delivers the frames asked for: each taken frame is the one its time says,
// only the latest request counts, and a request within the frame last delivered delivers
// nothing new.
TEST_P(VideoClips, StreamDeliversFramesFromItsThread) {
    std::string error;
    VideoStream* stream = start_video_stream(path(), &error);
    ASSERT_NE(stream, nullptr) << error;
    EXPECT_EQ(video_stream_info(stream).width, kWidth);
    Texels texels;
    double frame_seconds = -1;
    EXPECT_FALSE(take_video_frame(stream, &texels, &frame_seconds));  // nothing asked yet

    // Playing on from 2.3 s past the end (frames 23 to 29 and 0 to 8): never frames 12 or 20,
    // which the requests below then always change to.
    for (int step = 0; step <= 30; step++) {
        request_video_time(stream, 2.3 + step * 0.05);
        if (take_video_frame(stream, &texels, &frame_seconds)) {
            expect_frame(texels, static_cast<int>(frame_seconds * 10 + 0.5), GetParam().tolerance,
                         "taken at step " + std::to_string(step));
        }
    }

    request_video_time(stream, 1.25);
    ASSERT_TRUE(wait_until([&] {
        return take_video_frame(stream, &texels, &frame_seconds) && frame_seconds > 1.15 &&
               frame_seconds < 1.25;
    }));
    expect_frame(texels, 12, GetParam().tolerance, "at 1.25 s");
    // Within frame 12, then frame 20: the latter is delivered, and nothing after it.
    request_video_time(stream, 1.27);
    request_video_time(stream, 2.05);
    ASSERT_TRUE(wait_until([&] { return take_video_frame(stream, &texels, &frame_seconds); }));
    EXPECT_NEAR(frame_seconds, 2.0, 1e-9);
    expect_frame(texels, 20, GetParam().tolerance, "at 2.05 s");
    EXPECT_FALSE(take_video_frame(stream, &texels, &frame_seconds));
    EXPECT_EQ(video_stream_error(stream), "");
    stop_video_stream(stream);
}

INSTANTIATE_TEST_SUITE_P(Video, VideoClips, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<Clip>& clip) {
                             return clip.param.name;
                         });

// High-definition YUV frames convert with the matrix their file names: one colour, encoded
// with BT.709 and with BT.601 (which differ by tens of levels on it), reads back as itself.
TEST(Video, ColoursByTheMatrixTheFileNames) {
    const std::string dir = enter_temp_dir();
    struct Case {
        const char* matrix;  // the conversion ffmpeg encodes with
        const char* tag;     // the colour space the file names
    };
    const Case cases[] = {{"bt709", "bt709"}, {"bt601", "smpte170m"}};
    for (const Case& c : cases) {
        const std::string file = std::string(c.matrix) + ".mp4";
        run_ffmpeg(dir, std::string("-f lavfi -i color=c=0xC82840:s=1280x720:r=10:d=0.1 ") +
                            "-vf format=rgb24,scale=out_color_matrix=" + c.matrix +
                            ":out_range=tv,format=yuv420p -colorspace " + c.tag +
                            " -c:v libx264 " + file);
        std::string error;
        VideoFile* video = open_video(dir + "/" + file, &error);
        ASSERT_NE(video, nullptr) << file << ": " << error;
        Texels texels;
        ASSERT_TRUE(video_frame_at(video, 0, &texels, &error)) << file << ": " << error;
        ASSERT_EQ(texels.width, 1280);
        ASSERT_EQ(texels.height, 720);
        const int expected[3] = {0xC8, 0x28, 0x40};
        for (int component = 0; component < 3; component++) {
            EXPECT_NEAR(level(texels, 640, 360, component), expected[component], 4)
                << file << ", component " << component;
        }
        close_video(video);
    }
}

// Files that are no video, or that no channel could take, are refused with what is wrong.
TEST(Video, RefusesWhatIsNoVideo) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/notes.mkv", "plain text, not a video, whatever its name says\n");
    run_ffmpeg(dir, "-f lavfi -i color=red:s=16x16 -frames:v 1 still.png");
    // Wider than any picture a channel takes.
    run_ffmpeg(dir, "-f lavfi -i color=black:s=16400x2:r=10:d=0.1 -c:v ffv1 wide.mkv");
    run_ffmpeg(dir, "-f lavfi -i sine=d=0.5 sound.wav");
    // The start of a real clip: its header, cut before any frame.
    run_ffmpeg(dir, kSource + "-c:v ffv1 whole.mkv");
    const std::string cut_and_pipe =
        "cd '" + dir + "' && head -c 300 whole.mkv > cut.mkv && mkfifo pipe.mkv";
    ASSERT_EQ(system(cut_and_pipe.c_str()), 0);

    struct Case {
        const char* file;
        const char* message;  // the start of the error
    };
    const Case cases[] = {
        {"missing.mp4", "No such file or directory"},
        {".", "not a regular file"},
        {"pipe.mkv", "not a regular file"},  // refused without waiting for a writer
        {"notes.mkv", "not a video file"},
        {"still.png", "a still picture, not a video"},
        {"wide.mkv", "larger than 16384 pixels a side"},
        {"sound.wav", "holds no video stream"},
        {"cut.mkv", ""},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.file;
        std::string error;
        VideoFile* video = open_video(path, &error);
        EXPECT_EQ(video, nullptr) << c.file;
        close_video(video);
        EXPECT_FALSE(error.empty()) << c.file;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.file << ": " << error;
        EXPECT_FALSE(is_video_file(path)) << c.file;
        VideoStream* stream = start_video_stream(path, &error);
        EXPECT_EQ(stream, nullptr) << c.file;
        stop_video_stream(stream);
    }
    EXPECT_TRUE(is_video_file(dir + "/whole.mkv"));
}

// A camera that cannot be had is refused with why, by the call and by the capture thread
// alike; the thread stops without a frame and is joined at once.
TEST(Video, CamerasThatCannotBeHadAreRefused) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/plain", "not a device\n");
    std::vector<std::string> devices{"/dev/null", dir + "/plain", dir + "/missing"};
    if (!has_video_device()) devices.push_back("");  // the first camera, where there is none
    for (const std::string& device : devices) {
        std::string error;
        VideoFile* camera = open_camera(device, &error);
        EXPECT_EQ(camera, nullptr) << device;
        close_video(camera);
        if (device.empty())
            EXPECT_EQ(error, "no camera found");
        else
            EXPECT_EQ(error.rfind(device + ": ", 0), 0u) << error;
        CameraStream* stream = start_camera_stream(device);
        EXPECT_TRUE(wait_until([&] { return !camera_stream_error(stream).empty(); })) << device;
        EXPECT_EQ(camera_stream_error(stream), error);
        Texels texels;
        EXPECT_FALSE(take_camera_frame(stream, &texels));
        stop_camera_stream(stream);
    }
}

}  // namespace
