// Display loss on X11: Xlib calls its I/O error handler when the connection breaks and ends
// the process with exit(1) when the handler returns (SIGPIPE is ignored, so a write to a
// server that is gone is such a break too). Exit runs the destructors of static
// objects, and one that a running thread waits on (the file watch's) would wait forever: so
// before_exit stops such threads first.
#include "platform/display_loss.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>

// All mutable state of this file.
static void (*g_before_exit)() = nullptr;

// Says what Xlib says, lets the threads go, and returns for Xlib to end the process.
static int on_io_error(Display* display) {
    fprintf(stderr, "X connection to %s broken (explicit kill or server shutdown).\n",
            DisplayString(display));
    if (g_before_exit) g_before_exit();
    return 0;
}

void end_on_display_loss(void (*before_exit)()) {
    g_before_exit = before_exit;
    XSetIOErrorHandler(on_io_error);
    // A request written just after the server went away would raise SIGPIPE, which ends the
    // process at once, without a word and with status 141; ignored, the write fails and Xlib
    // calls the handler above like for any broken connection.
    signal(SIGPIPE, SIG_IGN);
}
