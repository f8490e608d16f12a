// What a video channel costs the window's frame loop: the same shader, sampling iChannel0
// over the whole 1280 x 720 window, drawn by the workbench's own frame loop (run_frame, with a
// glFinish each) once with a 1280 x 720 picture as channel 0 and once with a 1280 x 720,
// 30 fps H.264 clip of moving content as channel 0. The video's decoder thread, its frames'
// uploads and mipmaps all land in the loop's frame time (or beside it, on the same cores),
// so the ratio video / picture is what playing a video costs a user. Target: at most 1.10.
//
// Each round runs both in processes of their own, alternating which goes first, so that
// other work on the machine hits both alike. Printed: the ratio (median of the rounds and
// their range), each side's frame time and the CPU time per frame of its whole process.
// The picture and the clip are made with ffmpeg in a temporary folder, removed after.
//
//   bench_video_channel [ROUNDS]            run and print (exit 0 unless a round failed)
//   bench_video_channel child FILE FRAMES   (internal) one side of a round
#include "app/app.h"
#include "platform/message_box.h"
#include "render/channels.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <ftw.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static const double kTarget = 1.10;
// Frames drawn before timing: the decoder's first frames and the driver's warm-up.
static const int kWarmUpFrames = 60;
static const int kFrames = 400;

// Every pixel reads a texel of the channel, moved a little with time so the frames differ.
// Read with texelFetch so that both sides sample alike: a picture channel is mipmapped and a
// video channel is not, and filtered reads would make the picture's pixels dearer.
static const char kShader[] =
    "void mainImage(out vec4 c, in vec2 p) {\n"
    "  ivec2 size = textureSize(iChannel0, 0);\n"
    "  ivec2 texel = (ivec2(p) + ivec2(0, int(8.0 * sin(iTime)) + 8)) % size;\n"
    "  c = texelFetch(iChannel0, texel, 0);\n"
    "}\n";

static double seconds_now() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

static double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// One side of a round, in the temporary folder: the workbench with file as channel 0, its
// frame time and CPU time per frame on stdout.
static int run_child(const char* file, int frames) {
    set_message_box_handler([](const char*, const char* text) { fprintf(stderr, "%s\n", text); });
    std::string error;
    if (!give_channel_image(0, file, &error)) {
        fprintf(stderr, "bench_video_channel: %s: %s\n", file, error.c_str());
        return 1;
    }
    ShaderParams params;
    GLFWwindow* window = start_workbench(params);
    if (!window) return 1;
    glfwSwapInterval(0);
    for (int i = 0; i < kWarmUpFrames; ++i) {
        run_frame(window, params);
        glFinish();
    }
    const double start = seconds_now(), cpu_start = cpu_seconds();
    for (int i = 0; i < frames; ++i) {
        run_frame(window, params);
        glFinish();
    }
    const double per_frame = (seconds_now() - start) / frames;
    const double cpu_per_frame = (cpu_seconds() - cpu_start) / frames;
    printf("frame %.9f cpu %.9f\n", per_frame, cpu_per_frame);
    fflush(stdout);
    stop_workbench();
    return 0;
}

struct Side {
    double frame = 0;  // seconds per frame
    double cpu = 0;    // CPU seconds per frame, all threads of the process
};

// Runs this program's child side in dir and reads its report; frame stays 0 when it fails.
static Side run_side(const std::string& self, const std::string& dir, const std::string& file) {
    int out[2];
    if (pipe(out) != 0) return Side{};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        if (chdir(dir.c_str()) != 0) _exit(127);
        const std::string frames = std::to_string(kFrames);
        execl(self.c_str(), self.c_str(), "child", file.c_str(), frames.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* report = fdopen(out[0], "r");
    Side side;
    char line[256];
    while (fgets(line, sizeof line, report)) sscanf(line, "frame %lf cpu %lf", &side.frame, &side.cpu);
    fclose(report);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) side.frame = 0;
    return side;
}

static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Removes the folder with what the runs left in it (the UI's settings file among them).
static void remove_folder(const std::string& dir) {
    nftw(dir.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); },
         8, FTW_DEPTH | FTW_PHYS);
}

int main(int argc, char** argv) {
    if (argc > 3 && strcmp(argv[1], "child") == 0) return run_child(argv[2], atoi(argv[3]));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 1;
    self[length] = '\0';

    char folder[] = "/tmp/bench_video_channel.XXXXXX";
    if (!mkdtemp(folder)) {
        perror("mkdtemp");
        return 1;
    }
    const std::string dir = folder;
    std::ofstream(dir + "/shader.fs", std::ios::binary) << kShader;
    // The same moving pattern for both: one frame of it as the picture, ten seconds as the
    // clip (the loop's time stays well inside it, so no seek back is timed).
    const std::string make =
        "cd '" + dir + "' && ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1280x720:r=30 "
        "-frames:v 1 picture.png && ffmpeg -nostdin -v error -y -f lavfi "
        "-i testsrc2=s=1280x720:r=30:d=10 -c:v libx264 -pix_fmt yuv420p clip.mp4";
    if (system(make.c_str()) != 0) {
        fprintf(stderr, "bench_video_channel: cannot make the picture and the clip\n");
        remove_folder(dir);
        return 1;
    }

    std::vector<double> ratios, cpu_ratios, picture_frames, video_frames, picture_cpu, video_cpu;
    for (int round = 0; round < rounds; ++round) {
        Side picture, video;
        if (round % 2 == 0) {
            picture = run_side(self, dir, "picture.png");
            video = run_side(self, dir, "clip.mp4");
        } else {
            video = run_side(self, dir, "clip.mp4");
            picture = run_side(self, dir, "picture.png");
        }
        if (picture.frame <= 0 || video.frame <= 0) {
            fprintf(stderr, "bench_video_channel: round %d did not report\n", round + 1);
            remove_folder(dir);
            return 1;
        }
        ratios.push_back(video.frame / picture.frame);
        cpu_ratios.push_back(video.cpu / picture.cpu);
        picture_frames.push_back(picture.frame);
        video_frames.push_back(video.frame);
        picture_cpu.push_back(picture.cpu);
        video_cpu.push_back(video.cpu);
    }
    remove_folder(dir);

    const double ratio = median(ratios);
    printf("video channel / picture channel, 1280x720, window frame loop, %d rounds of %d frames\n",
           rounds, kFrames);
    printf("  frame time ratio %.3f (rounds %.3f .. %.3f)  target %.2f  %s\n", ratio,
           *std::min_element(ratios.begin(), ratios.end()),
           *std::max_element(ratios.begin(), ratios.end()), kTarget,
           ratio <= kTarget ? "PASS" : "over target");
    printf("  CPU time ratio   %.3f (rounds %.3f .. %.3f)  (the decoder thread included)\n",
           median(cpu_ratios), *std::min_element(cpu_ratios.begin(), cpu_ratios.end()),
           *std::max_element(cpu_ratios.begin(), cpu_ratios.end()));
    printf("  picture: %.2f ms a frame (rounds %.2f .. %.2f), %.2f ms CPU a frame\n",
           median(picture_frames) * 1e3,
           *std::min_element(picture_frames.begin(), picture_frames.end()) * 1e3,
           *std::max_element(picture_frames.begin(), picture_frames.end()) * 1e3,
           median(picture_cpu) * 1e3);
    printf("  video:   %.2f ms a frame (rounds %.2f .. %.2f), %.2f ms CPU a frame\n",
           median(video_frames) * 1e3,
           *std::min_element(video_frames.begin(), video_frames.end()) * 1e3,
           *std::max_element(video_frames.begin(), video_frames.end()) * 1e3,
           median(video_cpu) * 1e3);
    return 0;
}
