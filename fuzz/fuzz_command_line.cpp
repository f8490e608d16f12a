// The command line: the input is the arguments, one per line. Whatever they are, the reading
// ends in one mode, a usage error says what was wrong, and the sizes and counts of a render
// are ones it can make.
#include "fuzz_support.h"

#include "app/command_line.h"

#include <cmath>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args = split_pieces(data, size, "\n");
    if (args.size() > 64) args.resize(64);
    const CommandLine line = parse_command_line(args);
    if (line.mode == RunMode::usage_error) {
        fuzz_check(!line.error.empty(), "a usage error without its reason");
        return 0;
    }
    fuzz_check(line.width > 0 && line.height > 0, "a render of no pixels");
    fuzz_check(line.frames >= 1, "a sequence of no frames");
    fuzz_check(line.fps > 0 && line.fps <= 1000, "frames at a rate outside (0, 1000]");
    fuzz_check(std::isfinite(line.time_ms) && std::isfinite(line.duration_seconds),
               "a time that is no number");
    return 0;
}
