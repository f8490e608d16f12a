// Writing an output file the way command-line tools do. A path that names a regular file, or
// nothing yet, gets a new file written under a temporary name beside it (beside the file a
// symbolic link leads to, when it is one), flushed to disk and put in its place in one step:
// a reader, a crash or an interrupt sees the old file or the whole new one, never a part.
// Any other existing path (a device, a FIFO, a terminal, a name for an open descriptor such
// as /dev/stdout) is written to directly and never replaced.
#pragma once

#include <cstdio>
#include <string>

struct OutputFile {
    FILE* file = nullptr;
    std::string path;       // as the caller named it
    std::string temporary;  // the file being written; "" when the path is written directly
    std::string target;     // what the temporary replaces once whole
    int slot = -1;          // its place among the unfinished outputs (see below); -1: none
    bool regular_only = false;  // opened by output_file_open_regular
    bool not_regular = false;   // refused: the path is there as something else than a file
};

// Opens path for binary writing. False, with errno set, when it cannot be written; nothing is
// left behind then. With guard_interrupts, until the file is finished or abandoned, an
// interrupt (SIGINT, SIGTERM, Ctrl+C) removes the temporary file before the process ends;
// without, the caller handles interrupts itself (and finishes what it writes).
bool output_file_open(const std::string& path, OutputFile* output, bool guard_interrupts = true);

// Opens path the same way for a file that must stay a regular one: a path that is there as
// anything else (a FIFO, a device, a directory, also through a symbolic link) is refused
// without ever being opened, so nothing blocks: false with not_regular set. Interrupts are the
// caller's. output_file_finish then puts the file in place only while the target is still a
// regular file or nothing (false with not_regular set when it is not).
bool output_file_open_regular(const std::string& path, OutputFile* output);

// Flushes and closes the file and puts it in its place. False, with errno set, when any of it
// failed; the temporary file is removed then.
bool output_file_finish(OutputFile* output);

// Closes the file and removes the temporary file, leaving the target as it was.
void output_file_abandon(OutputFile* output);

// Removes the temporary file of every output open now, guarded or not. Safe inside a signal
// handler: for a process that must end at once (a second Ctrl+C) while files are in hand.
// A thread opening an output meanwhile has its file removed too, or makes none: after this
// call no output opens again, and the caller ends the process.
void remove_unfinished_outputs();

// A lock that the workbenches writing a file in the folder of path hold while they read it and
// write it back, so that one's rewrite never misses what another just wrote. Waits for it at
// most wait_ms. 1: held (until unlock_output_folder); 0: another held it all that time; -1:
// the folder cannot be locked (some network file systems), and nothing is held.
struct FolderLock {
    long long handle = -1;
};
int lock_output_folder(const std::string& path, int wait_ms, FolderLock* lock);
void unlock_output_folder(FolderLock* lock);

// Removes, in the folder of path, the temporary files that writers of this program left when
// they were killed while writing (their names carry the writer's process id; a file whose
// writer still runs, or whose name carries none, stays).
void remove_dead_writers_leftovers(const std::string& path);

// What each platform provides for the functions above (output_file.cpp holds the rest):
// flushing a written file to disk, putting the temporary file in the target's place (both
// false with errno set), whether a target is still a regular file or nothing, removing a
// temporary file, dropping the interrupt guard, and taking an output off the unfinished ones.
bool sync_output_file(FILE* file);
bool put_output_in_place(const std::string& temporary, const std::string& target);
bool regular_file_or_nothing(const std::string& target);
void remove_output_temporary(const std::string& temporary);
void unguard_temporary();
void forget_unfinished_output(OutputFile* output);
