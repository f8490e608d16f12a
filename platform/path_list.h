// Folder lists in environment variables, separated as the system separates PATH (':' on
// Linux, ';' on Windows, where ':' is part of a drive's name).
#pragma once

#include <string>
#include <vector>

// The character that separates the folders of such a list on this system (given by
// path_list_posix.cpp or path_list_win32.cpp).
extern const char kPathListSeparator;

// The folders a list separated by separator names, in order; empty entries are left out.
std::vector<std::string> split_path_list(const char* value, char separator);

// The folders the environment variable lists, in order; empty entries are left out, and a
// variable that is not set lists none.
std::vector<std::string> folders_in_variable(const char* variable);
