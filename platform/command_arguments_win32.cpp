// Command-line arguments on Windows: the UTF-16 command line, split as the C runtime splits
// it and converted to UTF-8 once, here at entry.
#include "platform/command_arguments.h"

#include "platform/wide_text.h"

#include <windows.h>   // Required for: GetCommandLineW(), LocalFree()
#include <shellapi.h>  // Required for: CommandLineToArgvW()

std::vector<std::string> command_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(utf8_text(wide[i]));
    LocalFree(wide);
    return arguments;
}
