// Watching one file for finished saves. Editors save in different ways: in place (truncate
// and write), by writing a temporary file and renaming it over, by renaming the old file away
// first, or by deleting and creating. So the folder that holds the file is watched (and, when
// the name is a symbolic link, the folder of every link of the chain and of the file it ends
// at), and only a finished save counts: the file closed after writing, or moved or linked in
// under its name, once no program has it open for writing any more; never a bare
// modification, so a half-written file is never reported. A name that is not a regular file
// (deleted, a folder) is no save.
#pragma once

// Starts watching path. Returns false, with one line on stderr saying why, when the platform
// cannot watch it.
bool file_watch_start(const char* path);

// True when the file has been saved at least once since the last call (several saves make one
// true), or once when it has gone or turned into something that is no file (the caller's
// read then says what is wrong). Never blocks; false when nothing is being watched. When it returns true, writers
// that start now may be held back (for moments) until file_watch_release, so the caller can
// read the file whole and once.
bool file_watch_saved();

// Lets writers held back since file_watch_saved go on; call it once the file has been read.
// Does nothing when nothing is held.
void file_watch_release();

// Calls wake, from a thread of its own, when the watched folders change, so a caller that
// sleeps until something happens (a paused workbench) can draw the save at once. wake is
// called once per change until the next file_watch_saved. False when the platform cannot
// (the caller then looks by itself, now and then).
bool file_watch_wake_on_change(void (*wake)());

// Stops watching and releases what the watch holds.
void file_watch_stop();
