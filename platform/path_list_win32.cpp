// Folder lists in environment variables, separated by ';' as PATH is here.
#include "platform/path_list.h"

#include <cstdlib>  // Required for: getenv()

std::vector<std::string> folders_in_variable(const char* variable) {
    std::vector<std::string> folders;
    const char* value = getenv(variable);
    if (!value) return folders;
    std::string folder;
    for (const char* c = value;; ++c) {
        if (*c == ';' || *c == '\0') {
            if (!folder.empty()) folders.push_back(folder);
            folder.clear();
            if (*c == '\0') break;
        } else {
            folder += *c;
        }
    }
    return folders;
}
