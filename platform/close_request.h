// Close requests from outside the window: the terminal's Ctrl+C (SIGINT) and a polite kill
// (SIGTERM) on Linux. The first request asks the frame loop to close the window, so the normal
// shut-down runs and the UI library saves its settings; a second one ends the program at once
// (for a loop held by a modal box, say).
#pragma once

// Installs the handlers. Call once, before the frame loop. Until then an interrupt ends the
// process at once, as it does a command-line tool's (Ctrl+C: status 130; on Windows through a
// handler in place before any of the program's code runs, as the system's own would end it
// with another status).
void install_close_request_handlers();

// True once a close has been requested from outside.
bool close_requested();

// The number of the signal that asked (2 for Ctrl+C, 15 for SIGTERM), 0 before any; the
// exit status of a run it stopped is 128 plus it.
int close_request_signal();

// Work that must be done even when a second request ends the program at once (removing
// files that would be left half-written); it must be safe inside a signal handler.
void set_forced_close_cleanup(void (*cleanup)());

// The exit status main returns, passed through here. On Windows an interrupt ends the process
// from a thread of its own; once that has begun, the program's own end must not race it (the
// status would be another, and library clean-up could wait for a lock that thread held): the
// calling thread then waits for the end, status 130. Elsewhere it returns status.
int status_at_exit(int status);

