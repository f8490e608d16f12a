// Folder lists in environment variables: the split, the same on every system but for the
// separator, which each system's file gives.
#include "platform/path_list.h"

#include <cstdlib>  // Required for: getenv()

std::vector<std::string> split_path_list(const char* value, char separator) {
    std::vector<std::string> folders;
    std::string folder;
    for (const char* c = value;; ++c) {
        if (*c == separator || *c == '\0') {
            if (!folder.empty()) folders.push_back(folder);
            folder.clear();
            if (*c == '\0') break;
        } else {
            folder += *c;
        }
    }
    return folders;
}

std::vector<std::string> folders_in_variable(const char* variable) {
    const char* value = getenv(variable);
    if (!value) return {};
    return split_path_list(value, kPathListSeparator);
}
