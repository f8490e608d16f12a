// Video decoding against picture upload, on an offscreen context at 1280 x 720: the cost of
// each frame a video channel decodes (video_frame_at on an H.264 clip, asked frame after
// frame, as a playing channel asks) against the cost of uploading a picture of the same size
// to a texture (glTexSubImage2D and glFinish), which every channel pays.
// Printed as the ratio decode / upload (the median of the rounds and their range) and the
// cost of each per frame. The clip is made with ffmpeg in a temporary folder, removed after.
//
//   bench_video [ROUNDS]
#include "bench/bench_timing.h"
#include "media/video_file.h"
#include "platform/offscreen_context.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

static const int kWidth = 1280, kHeight = 720;
static const int kFrames = 30;  // a second of the clip a round

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    char folder[] = "/tmp/bench_video.XXXXXX";
    if (!mkdtemp(folder)) {
        perror("mkdtemp");
        return 1;
    }
    const std::string dir = folder;
    const std::string clip = dir + "/clip.mp4";
    // Moving detail, so that frames differ as a real video's do.
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1280x720:r=30:d=" +
                             std::to_string(rounds + 1) +
                             " -c:v libx264 -pix_fmt yuv420p '" + clip + "'";
    const int made = system(make.c_str());
    std::string error;
    VideoFile* video = made == 0 ? open_video(clip, &error) : nullptr;
    remove(clip.c_str());
    rmdir(folder);
    if (!video) {
        fprintf(stderr, "bench_video: cannot make or open the clip: %s\n", error.c_str());
        return 1;
    }
    if (!offscreen_context_start()) return 1;

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    Texels texels;
    std::vector<double> decode, upload, ratios;
    for (int round = 0; round < rounds; round++) {
        double decoding = 0, uploading = 0;
        for (int frame = 0; frame < kFrames; frame++) {
            const double seconds = round + (frame + 0.5) / 30.0;
            const double start = seconds_now();
            if (!video_frame_at(video, seconds, &texels, &error)) {
                fprintf(stderr, "bench_video: %s\n", error.c_str());
                return 1;
            }
            const double decoded = seconds_now();
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texels.width, texels.height, GL_RGBA,
                            GL_UNSIGNED_BYTE, texels.bytes.data());
            glFinish();
            const double uploaded = seconds_now();
            decoding += decoded - start;
            uploading += uploaded - decoded;
        }
        decode.push_back(decoding / kFrames);
        upload.push_back(uploading / kFrames);
        ratios.push_back(decoding / uploading);
    }
    glDeleteTextures(1, &texture);
    offscreen_context_stop();
    close_video(video);

    printf("video decode / picture upload, 1280x720: %.3f (range %.3f .. %.3f); "
           "%.0f us decode, %.0f us upload a frame\n",
           median(ratios), *std::min_element(ratios.begin(), ratios.end()),
           *std::max_element(ratios.begin(), ratios.end()), median(decode) * 1e6,
           median(upload) * 1e6);
    return 0;
}
