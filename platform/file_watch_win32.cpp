// File watch on Windows: not available yet. The command line refuses --watch there with one
// line, as a missing feature should say so once.
#include "platform/file_watch.h"

#include <cstdio>

bool file_watch_start(const char* path) {
    fprintf(stderr, "orvalis: --watch is not available on Windows (cannot watch %s)\n", path);
    return false;
}

bool file_watch_saved() { return false; }

void file_watch_stop() {}
