// F12 in the window: the image as it is on screen, without the panel or any other window of
// the UI, goes to a new numbered PNG beside shader.fs (shot-0001.png, shot-0002.png, ...),
// and the `orvalis --render` command line that makes the same image again is printed: its
// time, its size and every panel value that differs from its default. When every number up
// to 99999 is taken, nothing is saved and stderr says so.
#pragma once

#include "platform/local_date.h"
#include "source/shader_params.h"

#include <string>

// The windowing library's code for F12.
const int kSnapshotKey = 301;

// Notes a press of F12 (not while a slider's value is being typed).
void check_snapshot_key();

// When F12 was pressed, saves the image drawn so far in this frame (the shader's alone: call
// it after the raymarch pass and before the UI) and prints the command line on stdout.
void take_snapshot_if_asked(const ShaderParams& params, int width, int height);

// The command line that renders path again, quoted for the platform's shells: time in
// milliseconds, the size, the resolution when it is not the size, with date the --date that
// gives the date inputs that reading at that time, --set for each uniform the panel changed,
// and the command line's channel images.
// With replay (a set whose buffers keep state), the line replays the frames the window drew
// into them, at the rate it drew them: --time is then the first frame's, and the last one
// is drawn at time_ms as frame number frames.
struct ShotReplay {
    long long frames = 0;
    double first_ms = 0.0;
    double fps = 60.0;
};
std::string render_command_line(const std::string& path, double time_ms, int width, int height,
                                 const ShaderParams& params, const float resolution[2],
                                 const LocalDate* date = nullptr,
                                 const ShotReplay* replay = nullptr, int samples = 1);
