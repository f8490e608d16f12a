// Folder lists in environment variables, separated as the system separates PATH (':' on
// Linux, ';' on Windows, where ':' is part of a drive's name).
#pragma once

#include <string>
#include <vector>

// The folders the environment variable lists, in order; empty entries are left out, and a
// variable that is not set lists none.
std::vector<std::string> folders_in_variable(const char* variable);
