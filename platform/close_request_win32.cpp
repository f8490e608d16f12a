// Close requests on Windows: Ctrl+C, Ctrl+Break and the console window's close button. The
// handler runs on a thread of its own; it only sets a flag that the frame loop reads.
#include "platform/close_request.h"

#include <windows.h>  // Required for: SetConsoleCtrlHandler(), ExitProcess()

// All mutable state of this file.
static volatile LONG g_close_requested = 0;
static void (*volatile g_forced_close_cleanup)() = nullptr;

// First request: raise the flag and report it handled. Second: end the process at once.
static BOOL WINAPI on_console_event(DWORD) {
    if (InterlockedExchange(&g_close_requested, 1)) {
        if (g_forced_close_cleanup) g_forced_close_cleanup();
        ExitProcess(130);
    }
    return TRUE;
}

void install_close_request_handlers() { SetConsoleCtrlHandler(on_console_event, TRUE); }

bool close_requested() { return InterlockedCompareExchange(&g_close_requested, 0, 0) != 0; }

// Every console event counts as Ctrl+C.
int close_request_signal() { return close_requested() ? 2 : 0; }

void set_forced_close_cleanup(void (*cleanup)()) { g_forced_close_cleanup = cleanup; }
