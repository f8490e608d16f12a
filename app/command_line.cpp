// Command-line parsing: long options only, each at most once, no operands.
#include "app/command_line.h"

#include <cstring>

const char* const kUsage =
    "usage: orvalis [--watch]\n"
    "       orvalis --help | --version\n"
    "\n"
    "Opens the shader workbench on shader.fs in the working directory.\n"
    "  --watch     also rebuild the shader whenever shader.fs is saved\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n";

const char* const kVersionText = "orvalis " ORVALIS_VERSION "\n";

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine line;
    bool options_ended = false;  // after "--" every word is an operand, and none are taken
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!options_ended && strcmp(arg, "--") == 0) {
            options_ended = true;
            continue;
        }
        if (options_ended) {
            line.mode = RunMode::usage_error;
            line.error = std::string("unexpected argument ") + arg;
            return line;
        }
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            line.mode = RunMode::help;  // help wins over everything else on the line
            return line;
        }
        if (strcmp(arg, "--version") == 0) {
            line.mode = RunMode::version;
        } else if (strcmp(arg, "--watch") == 0 && !line.watch) {
            line.watch = true;
        } else {
            line.mode = RunMode::usage_error;
            if (strcmp(arg, "--watch") == 0) line.error = "--watch given twice";
            else if (arg[0] == '-' && arg[1] != '\0') line.error = std::string("unknown option ") + arg;
            else line.error = std::string("unexpected argument ") + arg;
            return line;
        }
    }
    return line;
}
