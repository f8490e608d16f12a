// Process entry: reads the command line and runs the workbench. With no arguments it opens
// the window on shader.fs, as it always has.
#include "app/app.h"
#include "app/command_line.h"
#include "app/headless.h"

#include <cstdio>

int main(int argc, char** argv) {
    const CommandLine line = parse_command_line(argc, argv);
    switch (line.mode) {
        case RunMode::help:
            fputs(kUsage, stdout);
            return 0;
        case RunMode::version:
            fputs(kVersionText, stdout);
            return 0;
        case RunMode::usage_error:
            fprintf(stderr, "orvalis: %s\n%s", line.error.c_str(), kUsage);
            return 2;
        case RunMode::check:
            return run_check(line);
        case RunMode::render:
            return run_render(line);
        case RunMode::workbench:
            break;
    }
    return run_workbench(line.watch);
}
