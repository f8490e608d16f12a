// Watching one file for finished saves. Editors save in different ways: in place (truncate
// and write), by writing a temporary file and renaming it over, by renaming the old file away
// first, or by deleting and creating. So the directory that holds the file is watched, and
// only a finished save counts: the file closed after writing, or moved or linked in under its
// name; never a bare modification, so a half-written file is never reported. When the name is
// a symbolic link, saves into the file it points to count too.
#pragma once

// Starts watching path. Returns false, with one line on stderr saying why, when the platform
// cannot watch it.
bool file_watch_start(const char* path);

// True when the file has been saved at least once since the last call (several saves make one
// true). Never blocks; false when nothing is being watched.
bool file_watch_saved();

// Stops watching and releases what the watch holds.
void file_watch_stop();
