// Process entry: reads the command line and runs the workbench. With no arguments it opens
// the window on shader.fs, as it always has.
#include "app/app.h"
#include "app/command_line.h"
#include "app/frame_sequence.h"
#include "app/headless.h"
#include "platform/close_request.h"
#include "platform/command_arguments.h"
#include "platform/crash_report.h"
#include "platform/driver_options.h"
#include "platform/standard_streams.h"
#include "render/channels.h"
#include "render/microphone.h"
#include "render/shader_program.h"
#include "render/video_channels.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// Prints text on stdout; a write that fails (a full disk, a closed pipe) is an error, status 1.
static int print_on_stdout(const char* text, const char* what) {
    errno = 0;
    if (write_text(stdout, text, strlen(text)) && fflush(stdout) == 0) return 0;
    print_text(stderr, "orvalis: cannot write the %s: %s\n", what,
               errno ? strerror(errno) : "write error");
    return 1;
}

// Runs the mode the command line asks for; returns the exit status.
static int run(const CommandLine& line) {
    switch (line.mode) {
        case RunMode::help:
            return print_on_stdout(kUsage, "help");
        case RunMode::version:
            return print_on_stdout(kVersionText, "version");
        case RunMode::usage_error:
            print_usage_error(line.error);
            return 2;
        case RunMode::check:
            return run_check(line);
        case RunMode::render:
            return line.sequence ? run_sequence(line) : run_render(line);
        case RunMode::workbench:
            break;
    }
    g_shader_file = line.shader_file;
    return run_workbench(line);
}

int main(int argc, char** argv) {
    report_crashes_on_stderr();
    ask_driver_for_zeroed_locals();
    CommandLine line = parse_command_line(command_arguments(argc, argv));
    g_include_dirs = line.include_dirs;
    // Channel images are checked before anything starts: a wrong one is a usage error.
    for (int n = 0; n < kChannelCount && line.mode != RunMode::usage_error; ++n) {
        std::string error;
        if (!line.channels[n].empty() && !give_channel_image(n, line.channels[n], &error)) {
            line.mode = RunMode::usage_error;
            line.error = "--channel " + std::to_string(n) + ": cannot load '" + line.channels[n] +
                         "' (" + error + ")";
        }
    }
    const int status = run(line);
    close_video_decoders();
    close_microphone();
    return status_at_exit(status);
}
