// Quoting a command line for the shell a user pastes it into, so that it runs as printed and
// runs nothing else: POSIX shells on Linux; cmd.exe and PowerShell on Windows.
#pragma once

#include <string>
#include <vector>

// The words as one line for this platform's shells: words that need no quoting stay as they
// are, the others are quoted.
std::string shell_command_line(const std::vector<std::string>& words);
