// Watching the other files a shader is made of (pass files, includes) beside the one file
// the file watch follows. They are looked at when asked, by their size and modification
// time; a change counts once the file has stayed the same for a moment, so a file being
// written is not read half-way.
#pragma once

#include <string>
#include <vector>

// Watches these files from now on, in place of those before; each new one is taken as it is
// now.
void watch_other_files(const std::vector<std::string>& paths);

// True once for each settled change of any of them since the last true.
bool other_files_changed();

// True while any of them differs from what it was at its last counted change (a change is
// under way or settled and not yet taken).
bool other_files_changing();
