// The command line. With no arguments the workbench runs as it always has; the options add
// to it. Usage errors are the caller's to report (usage on stderr, exit status 2).
#pragma once

#include <string>

enum class RunMode {
    workbench,  // open the window (with watch set: rebuild on every save of shader.fs)
    help,       // print the usage on stdout
    version,    // print the version on stdout
    usage_error // print error and the usage on stderr, exit 2
};

struct CommandLine {
    RunMode mode = RunMode::workbench;
    bool watch = false;
    std::string error;  // what was wrong, for usage_error
};

extern const char* const kUsage;
extern const char* const kVersionText;

// Reads argv[1..argc-1].
CommandLine parse_command_line(int argc, const char* const* argv);
