// The process's command-line arguments as UTF-8, whatever the system hands main: on Windows
// main's argv is in the local code page, where a name such as 日本.fs arrives as "??.fs".
#pragma once

#include <string>
#include <vector>

// The arguments after the program's name, as UTF-8.
std::vector<std::string> command_arguments(int argc, char** argv);
