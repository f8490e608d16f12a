// Captures: frame sequences and the frame stream of `orvalis --render`, run as processes
// without a display, and read back as files, and by Debian's ffmpeg and ffprobe.
#include "platform/output_file.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

// Runs the built program as a child process and judges it by its exit status, its stderr text and
// the files it leaves in a fresh temporary directory. Tests that need just the end result use one
// helper that starts the process, waits for it and then reads its stderr. The two interrupt tests
// start the process themselves, because they must send signals while it is still rendering.
// Expected pixels come from a shader that paints time and frame number, or from a second rendering
// of the same frames.
struct Outcome {
    int status;
    std::string err;
};
// The process works in dir, so relative output names land there beside err.txt. A non-empty out
// names the file that receives standard output, which is how a "--render -" stream is captured.
Outcome run_orvalis(const std::string& dir, const std::vector<std::string>& args,
                    const std::string& out = "") {
    const int pid = start_process(ORVALIS_BINARY, dir, dir + "/err.txt", false, args, out);
    const int status = wait_process(pid, 300);
    // Read after the wait, so the text is complete. A later run in the same dir uses the same
    // err.txt.
    return Outcome{status, read_file(dir + "/err.txt")};
}

// Red shows t modulo 256, exactly, for whole milliseconds; green the frame number iFrame.
const char kTimeShader[] =
    "uniform float t;\nuniform int iFrame;\n"
    "void main(){gl_FragColor=vec4(mod(t,256.0)/255.0,float(iFrame)/255.0,0.0,1.0);}\n";

// The files of dir whose names start with prefix, sorted.
std::vector<std::string> files_starting(const std::string& dir, const std::string& prefix) {
    // Bare file names are returned, not paths, so lists from two directories can be compared
    // directly.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // compare stops at the end of a name shorter than the prefix, which then counts as
        // unequal, so short names need no check of their own.
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    // A directory is listed in no fixed order. With zero-padded numbers, sorting by text is also
    // sorting by frame.
    std::sort(names.begin(), names.end());
    return names;
}

// The times run from 500 to 650 ms and so cross 512, where red wraps; a frame timed one step off
// would show a different red.
TEST(Capture, SequenceFramesAreNumberedAndTimedFromTheirIndex) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", kTimeShader);
    // At 40 frames a second frame i is at 500 + 25 i ms.
    const Outcome run = run_orvalis(dir, {"--render", "f-%03d.png", "--frames", "7", "--fps", "40",
                                          "--time", "500", "--size", "8x4"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The empty text also shows that a successful run prints no warning.
    EXPECT_EQ(run.err, "");  // no progress line when stderr is no terminal
    const std::vector<std::string> names = files_starting(dir, "f-");
    ASSERT_EQ(names, (std::vector<std::string>{"f-000.png", "f-001.png", "f-002.png", "f-003.png",
                                               "f-004.png", "f-005.png", "f-006.png"}));
    for (int i = 0; i < 7; ++i) {
        const Rgba pixel = read_png(dir + "/" + names[static_cast<size_t>(i)]).at(3, 2);
        // Frame 0 is at 500 ms, red 500 - 256 = 244; frame 1 at 525 ms, red 525 - 512 = 13; frame
        // 6 at 650 ms, red 138.
        EXPECT_EQ(pixel.r, static_cast<int>(std::fmod(500.0 + 25.0 * i, 256.0))) << i;
        EXPECT_EQ(pixel.g, i) << i;
    }
    // Cut across two runs, the files are the very same bytes.
    const std::string split = dir + "/split";
    std::filesystem::create_directory(split);
    write_file(split + "/shader.fs", kTimeShader);
    for (const std::vector<std::string>& part :
         {std::vector<std::string>{"--first-frame", "0", "--frames", "3"},
          std::vector<std::string>{"--first-frame=3", "--frames=4"}}) {
        // Both runs get the same --time and --fps, since a frame's time counts from frame 0 and
        // not from the run's first frame: frame 3 is at 500 + 3 * 25 = 575 ms in either case.
        std::vector<std::string> args{"--render", "f-%03d.png", "--fps", "40", "--time", "500", "--size", "8x4"};
        args.insert(args.end(), part.begin(), part.end());
        ASSERT_EQ(run_orvalis(split, args).status, 0);
    }
    // The lists must match before the bytes are compared, or a missing file would show up as a
    // confusing content difference.
    ASSERT_EQ(files_starting(split, "f-"), names);
    for (const std::string& name : names)
        EXPECT_EQ(read_file(split + "/" + name), read_file(dir + "/" + name)) << name;
}

TEST(Capture, StreamIsReadByFfmpegFrameForFrame) {
    // The shell returns a non-zero status when the command is not found, and the test is then
    // skipped instead of failing.
    if (system("ffprobe -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffprobe";
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", read_file(ORVALIS_SOURCE_DIR "/examples/shader.fs"));
    // Shared by both runs, so the stream and the files differ in nothing but where the frames go.
    const std::vector<std::string> common{"--frames", "5", "--size", "64x36", "--time", "1000"};
    std::vector<std::string> stream{"--render", "-"}, files{"--render", "f-%d.png"};
    stream.insert(stream.end(), common.begin(), common.end());
    files.insert(files.end(), common.begin(), common.end());
    ASSERT_EQ(run_orvalis(dir, stream, dir + "/stream.ppm").status, 0);
    ASSERT_EQ(run_orvalis(dir, files).status, 0);
    const std::string probe = "cd '" + dir + "' && ffprobe -v error -count_frames -show_entries "
                              "stream=nb_read_frames,width,height -of csv=p=0 stream.ppm > probe.txt";
    ASSERT_EQ(system(probe.c_str()), 0);
    // With -count_frames ffprobe decodes the stream to count its frames. It prints the fields in
    // its own order, width and height first, whatever order the command asks for.
    EXPECT_EQ(read_file(dir + "/probe.txt"), "64,36,5\n");
    // Frame 3 decoded is the PNG of frame 3, pixel for pixel.
    const std::string decode = "cd '" + dir + "' && ffmpeg -v error -i stream.ppm -vf "
                               "'select=eq(n\\,3)' -frames:v 1 -pix_fmt rgb24 decoded.png";
    // The filter numbers frames from 0, like the file names. Its comma is escaped because a bare
    // one would end the filter, and the single quotes keep the shell from taking the backslash.
    ASSERT_EQ(system(decode.c_str()), 0);
    const Image decoded = read_png(dir + "/decoded.png"), rendered = read_png(dir + "/f-3.png");
    ASSERT_EQ(decoded.width, 64);
    EXPECT_EQ(decoded.rgb, rendered.rgb);
}

TEST(Capture, InterruptEndsAfterTheFramesInHandAndLeavesOnlyWholeFiles) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", read_file(ORVALIS_SOURCE_DIR "/examples/shader.fs"));
    for (int signal_number : {SIGINT, SIGTERM}) {
        const std::string sub = dir + "/" + std::to_string(signal_number);
        std::filesystem::create_directory(sub);
        write_file(sub + "/shader.fs", read_file(dir + "/shader.fs"));
        const int pid = start_process(ORVALIS_BINARY, sub, sub + "/err.txt", false,
                                      {"--render", "f-%05d.png", "--frames", "100000", "--size", "320x180"});
        for (int i = 0; i < 3000 && files_starting(sub, "f-").size() < 3; ++i) usleep(10000);
        send_signal(pid, signal_number);
        EXPECT_EQ(wait_process(pid, 60), 128 + signal_number);
        const std::vector<std::string> names = files_starting(sub, "f-");
        ASSERT_GE(names.size(), 3u);
        for (const std::string& name : names) EXPECT_EQ(read_png(sub + "/" + name).width, 320) << name;
        EXPECT_EQ(files_starting(sub, ".orvalis-partial").size(), 0u);
        EXPECT_EQ(read_file(sub + "/err.txt"),
                  "orvalis: stopped: " + std::to_string(names.size()) + " frames written\n");
    }
}

// A second Ctrl+C removes the unfinished files from its handler, on one thread, while the
// encoders open frames on others: a file being made then is removed too, and none is made
// after. Encoders opening and dropping files as fast as they can, in a process that ends
// right after the removal, leave none.
TEST(Capture, RemovingTheUnfinishedFilesLeavesNoneOtherThreadsAreMaking) {
    const std::string dir = enter_temp_dir();
    const pid_t pid = fork();
    if (pid == 0) {
        for (int i = 0; i < 8; ++i)
            std::thread([dir] {
                for (;;) {
                    OutputFile output;
                    if (!output_file_open(dir + "/f.png", &output, false)) continue;
                    fputs("frame", output.file);
                    output_file_abandon(&output);
                }
            }).detach();
        usleep(100000);
        remove_unfinished_outputs();
        _exit(0);
    }
    EXPECT_EQ(wait_process(pid, 30), 0);
    EXPECT_EQ(files_starting(dir, ".orvalis-partial"), std::vector<std::string>{});
}

TEST(Capture, ASecondInterruptEndsAtOnceAndLeavesNoPartialFile) {
    // Frames this large take a while to encode, so the second Ctrl+C finds files in hand.
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", read_file(ORVALIS_SOURCE_DIR "/examples/shader.fs"));
    const int pid = start_process(ORVALIS_BINARY, dir, dir + "/err.txt", false,
                                  {"--render", "f-%05d.png", "--frames", "100000", "--size", "3840x2160"});
    for (int i = 0; i < 6000 && files_starting(dir, ".orvalis-partial").empty(); ++i) usleep(10000);
    ASSERT_FALSE(files_starting(dir, ".orvalis-partial").empty());
    send_signal(pid, SIGINT);
    usleep(20000);
    send_signal(pid, SIGINT);
    EXPECT_EQ(wait_process(pid, 60), 128 + SIGINT);
    EXPECT_EQ(files_starting(dir, ".orvalis-partial"), std::vector<std::string>{});
    for (const std::string& name : files_starting(dir, "f-"))
        EXPECT_EQ(read_png(dir + "/" + name).width, 3840) << name;
}

TEST(Capture, UsageAndWriteErrors) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", kTimeShader);
    struct Case {
        std::vector<std::string> args;
        // 2 is a usage error, 1 a failed write, 0 success.
        int status;
        std::string first;  // the first line of stderr
    } cases[] = {
        {{"--render", "f.png", "--frames", "3"}, 2,
         "orvalis: --render: OUT needs a frame number such as %04d for --frames 3"},
        {{"--render", "f-%s.png", "--frames", "3"}, 2,
         "orvalis: --render: 'f-%s.png' holds a % that is not a frame number such as %04d"},
        {{"--render", "f-%d-%d.png", "--frames", "3"}, 2, "orvalis: --render: 'f-%d-%d.png' holds two frame numbers"},
        {{"--render", "f-%d.png", "--frames", "0"}, 2, "orvalis: --frames: '0' is not a number of frames (1 or more)"},
        {{"--render", "f-%d.png", "--frames", "2", "--fps", "0"}, 2,
         "orvalis: --fps: '0' is not a frame rate (above 0, up to 1000)"},
        {{"--render", "f.png", "--first-frame", "2"}, 2, "orvalis: --first-frame goes with --frames"},
        {{"--frames", "2"}, 2, "orvalis: --frames, --fps and --first-frame go with --render"},
        {{"--watch=yes"}, 2, "orvalis: --watch takes no value"},
        {{"--render", "missing/f-%d.png", "--frames", "2"}, 1,
         "orvalis: cannot write missing/f-0.png: No such file or directory"},
        // One frame of a literal name with a % sign, as ever.
        {{"--render", "100%.png", "--size", "2x2"}, 0, ""},
    };
    for (const Case& c : cases) {
        const Outcome run = run_orvalis(dir, c.args);
        EXPECT_EQ(run.status, c.status) << c.first;
        // For empty stderr find gives npos and substr the whole empty string, which matches the
        // expected "" of the successful case.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first);
    }
    // The refused runs must not have written a first frame before failing. The one file that is
    // written, 100%.png, does not start with f.
    EXPECT_EQ(files_starting(dir, "f").size(), 0u);
    // A full disk is one clear error, and leaves no temporary file.
    if (access("/dev/full", W_OK) == 0) {
        // Linux's /dev/full fails writes with "No space left on device", which stands in for a
        // full disk.
        const Outcome full = run_orvalis(dir, {"--render", "-", "--frames", "2", "--size", "4x4"}, "/dev/full");
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "orvalis: cannot write the stream: No space left on device\n");
        // Files that all meet a full disk (links into /dev/full), written by several encoders
        // at once: one line says so.
        for (int frame = 0; frame < 8; ++frame)
            ASSERT_EQ(symlink("/dev/full", (dir + "/full-" + std::to_string(frame) + ".png").c_str()), 0);
        const Outcome files = run_orvalis(dir, {"--render", "full-%d.png", "--frames", "8", "--size", "64x64"});
        EXPECT_EQ(files.status, 1);
        // Which frame fails first depends on the encoders' timing, so the frame number is left out
        // of the check.
        EXPECT_EQ(files.err.rfind("orvalis: cannot write full-", 0), 0u) << files.err;
        // The first line break is also the last character, so there is exactly one line.
        EXPECT_EQ(files.err.find('\n'), files.err.size() - 1) << files.err;
        EXPECT_NE(files.err.find(": No space left on device\n"), std::string::npos) << files.err;
    }
}

}  // namespace
