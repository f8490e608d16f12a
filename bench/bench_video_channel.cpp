// What a video channel costs the window's frame loop: the same shader, sampling iChannel0
// over the whole 1280 x 720 window, drawn by the workbench's own frame loop (run_frame, with a
// glFinish each) once with a 1280 x 720 picture as channel 0 and once with a 1280 x 720,
// 30 fps H.264 clip of moving content as channel 0. The video's decoder thread and its
// frames' uploads land in the loop's frame time (or beside it, on the same cores),
// so the ratio video / picture is what playing a video costs a user. Target: at most 1.10.
//
// Both sides run at once, each in a process of its own with its window, and take turns: a
// round is a block of frames drawn by one, then the same by the other (which goes first
// alternates), so that other work on the machine hits both alike. A side waiting for its turn
// draws nothing and its shader time stands still (the video neither runs on nor seeks).
// Printed: the ratio of the frame times in each round (median and range of the rounds), each
// side's frame time, and the ratio of CPU time per frame of the whole process (the video's
// decoder thread included). The picture and the clip are made with ffmpeg in a temporary
// folder, removed after.
//
//   bench_video_channel [ROUNDS]      run and print (exit 0 unless the measurement failed)
//   bench_video_channel child FILE    (internal) one side: draws "run N" frames at a time
#include "bench/bench_timing.h"
#include "app/app.h"
#include "platform/message_box.h"
#include "platform/tick_counter.h"
#include "render/channels.h"
#include "render/frame_time.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static const double kTarget = 1.10;
// Frames drawn before timing: the decoder's first frames and the driver's warm-up.
static const int kWarmUpFrames = 60;
// Frames of a side's turn: two seconds of the clip or so.
static const int kBlockFrames = 150;

// Every pixel reads a texel of the channel, moved a little with time so the frames differ.
// Read with texelFetch so that both sides sample alike: a picture channel is mipmapped and a
// video channel is not, and filtered reads would make the picture's pixels dearer.
static const char kShader[] =
    "void mainImage(out vec4 c, in vec2 p) {\n"
    "  ivec2 size = textureSize(iChannel0, 0);\n"
    "  ivec2 texel = (ivec2(p) + ivec2(0, int(8.0 * sin(iTime)) + 8)) % size;\n"
    "  c = texelFetch(iChannel0, texel, 0);\n"
    "}\n";

// One side, in the temporary folder: the workbench with file as channel 0. Draws its warm-up,
// says "ready", then for each "run N" on stdin draws N frames and says their frame time and
// CPU time per frame. Between turns the shader's clock is moved on by the time waited, so
// the time a turn shows follows on from the last.
static int run_child(const char* file) {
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
    printf("ready\n");
    fflush(stdout);
    uint32_t paused_at = get_tick_count();
    int frames = 0;
    while (scanf(" run %d", &frames) == 1 && frames > 0) {
        start_tick += static_cast<int32_t>(get_tick_count() - paused_at);
        // The side whose turn it is has its window on top: the X server copies only what is
        // seen of a window, so the side underneath would have cheaper swaps.
        glfwFocusWindow(window);
        glfwPollEvents();
        const double start = seconds_now(), cpu_start = cpu_seconds();
        for (int i = 0; i < frames; ++i) {
            run_frame(window, params);
            glFinish();
        }
        const double per_frame = (seconds_now() - start) / frames;
        const double cpu_per_frame = (cpu_seconds() - cpu_start) / frames;
        paused_at = get_tick_count();
        printf("frame %.9f cpu %.9f\n", per_frame, cpu_per_frame);
        fflush(stdout);
    }
    stop_workbench();
    return 0;
}

struct Side {
    pid_t pid = -1;
    FILE* to = nullptr;    // its commands
    FILE* from = nullptr;  // its reports
};

struct Turn {
    double frame = 0;  // seconds per frame; 0 when the side failed
    double cpu = 0;    // CPU seconds per frame, all threads of the process
};

// Starts this program's child side in dir; true once it has warmed up.
static bool start_side(const std::string& self, const std::string& dir, const std::string& file,
                       Side* side) {
    int to[2], from[2];
    // Closed on exec, so that the other side never holds this one's input open.
    if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0) return false;
    side->pid = fork();
    if (side->pid == 0) {
        dup2(to[0], 0);
        dup2(from[1], 1);
        close(to[1]);
        close(from[0]);
        if (chdir(dir.c_str()) != 0) _exit(127);
        execl(self.c_str(), self.c_str(), "child", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(to[0]);
    close(from[1]);
    side->to = fdopen(to[1], "w");
    side->from = fdopen(from[0], "r");
    char line[256];
    return side->pid > 0 && fgets(line, sizeof line, side->from) && strncmp(line, "ready", 5) == 0;
}

static Turn take_turn(Side* side) {
    Turn turn;
    fprintf(side->to, "run %d\n", kBlockFrames);
    fflush(side->to);
    char line[256];
    if (fgets(line, sizeof line, side->from)) sscanf(line, "frame %lf cpu %lf", &turn.frame, &turn.cpu);
    return turn;
}

// Ends a side; false when it did not end well.
static bool stop_side(Side* side) {
    if (side->to) fclose(side->to);  // its end of input ends its loop
    if (side->from) fclose(side->from);
    int status = 0;
    if (side->pid > 0) waitpid(side->pid, &status, 0);
    return side->pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Removes the folder with what the runs left in it (the UI's settings file among them).
static void remove_folder(const std::string& dir) {
    nftw(dir.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); },
         8, FTW_DEPTH | FTW_PHYS);
}

int main(int argc, char** argv) {
    if (argc > 2 && strcmp(argv[1], "child") == 0) return run_child(argv[2]);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 31;
    signal(SIGPIPE, SIG_IGN);  // a side that dies is reported, not this program killed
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
    // clip (played in a loop, as a channel plays it: a seek back to its start every ten
    // seconds of shader time).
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
    Side picture_side, video_side;
    bool ok = start_side(self, dir, "picture.png", &picture_side) &&
              start_side(self, dir, "clip.mp4", &video_side);
    for (int round = 0; ok && round < rounds; ++round) {
        Turn picture, video;
        if (round % 2 == 0) {
            picture = take_turn(&picture_side);
            video = take_turn(&video_side);
        } else {
            video = take_turn(&video_side);
            picture = take_turn(&picture_side);
        }
        if (picture.frame <= 0 || video.frame <= 0) {
            fprintf(stderr, "bench_video_channel: round %d did not report\n", round + 1);
            ok = false;
            break;
        }
        ratios.push_back(video.frame / picture.frame);
        cpu_ratios.push_back(video.cpu / picture.cpu);
        picture_frames.push_back(picture.frame);
        video_frames.push_back(video.frame);
        picture_cpu.push_back(picture.cpu);
        video_cpu.push_back(video.cpu);
    }
    ok = stop_side(&picture_side) && ok;
    ok = stop_side(&video_side) && ok;
    if (!ok) {
        fprintf(stderr, "bench_video_channel: a side failed to start, run or end\n");
        remove_folder(dir);
        return 1;
    }
    remove_folder(dir);

    const double ratio = median(ratios);
    printf("video channel / picture channel, 1280x720, window frame loop, %d rounds of %d frames\n",
           rounds, kBlockFrames);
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
