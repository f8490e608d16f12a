// Close requests on POSIX: SIGINT and SIGTERM. The handler only sets a flag (nothing else is
// safe inside a signal handler); the frame loop reads it after every frame.
#include "platform/close_request.h"

#include <signal.h>  // Required for: sigaction(), raise()

// All mutable state of this file.
static volatile sig_atomic_t g_close_requested = 0;
static volatile sig_atomic_t g_close_signal = 0;
static void (*volatile g_forced_close_cleanup)() = nullptr;

// First signal: raise the flag. Second: the default action, which ends the process.
static void on_close_signal(int signal_number) {
    if (g_close_requested) {
        if (g_forced_close_cleanup) g_forced_close_cleanup();
        signal(signal_number, SIG_DFL);
        raise(signal_number);
        return;
    }
    g_close_signal = signal_number;
    g_close_requested = 1;
}

void install_close_request_handlers() {
    struct sigaction action {};
    action.sa_handler = on_close_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a blocking read in progress goes on after the flag is set
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool close_requested() { return g_close_requested != 0; }

int close_request_signal() { return g_close_signal; }

void set_forced_close_cleanup(void (*cleanup)()) { g_forced_close_cleanup = cleanup; }

// A signal's handler ends the process in the signal's own way; nothing here to wait for.
int status_at_exit(int status) { return status; }
