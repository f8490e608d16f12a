// Close requests on Windows: Ctrl+C, Ctrl+Break and the console window's close button. The
// system calls the handler on a thread of its own. The handler is in place before any of the
// program's code or its libraries' start-up runs (a TLS callback), so a request that comes
// early ends the process as a later one does, with status 130.
//
// Until the frame loop polls the flag (install_close_request_handlers), and at a second
// request, the handler ends the process itself: it removes the unfinished output files and
// terminates the process. It waits on nothing the program's threads may hold, and the
// program's own end (status_at_exit) and the handler's exclude each other: whichever begins
// first is the one that ends the process.
#include "platform/close_request.h"

#include "platform/interrupted_end.h"
#include "platform/output_file.h"

#include <windows.h>  // Required for: SetConsoleCtrlHandler(), TerminateProcess()

// How the process ends: still running, ended by an interrupt, or ended by the program.
enum : LONG { kRunning = 0, kEndedByInterrupt = 1, kEndedByProgram = 2 };

// The exit status of a process an interrupt ends, as a shell gives one a SIGINT ends.
static const UINT kInterruptedStatus = 130;

// All mutable state of this file.
static volatile LONG g_close_requested = 0;
static volatile LONG g_polled = 0;  // the frame loop reads the flag
static volatile LONG g_end = kRunning;
static void (*volatile g_forced_close_cleanup)() = nullptr;

bool interrupt_is_ending_process() {
    return InterlockedCompareExchange(&g_end, kRunning, kRunning) == kEndedByInterrupt;
}

void end_process_on_interrupt() {
    if (InterlockedCompareExchange(&g_end, kEndedByInterrupt, kRunning) != kRunning) return;
    // Terminating (not ExitProcess) runs no library clean-up on a thread that may be mid-frame.
    remove_unfinished_outputs();
    if (g_forced_close_cleanup) g_forced_close_cleanup();
    TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
}

// First request while the frame loop polls: raise the flag and report it handled. Otherwise
// end the process.
static BOOL WINAPI on_console_event(DWORD) {
    const bool polled = InterlockedCompareExchange(&g_polled, 0, 0) != 0;
    if (InterlockedExchange(&g_close_requested, 1) || !polled) end_process_on_interrupt();
    return TRUE;
}

// The handler goes in when the process starts, before the C runtime and the constructors: the
// loader calls an executable's TLS callbacks before its entry point.
static void NTAPI on_process_event(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_PROCESS_ATTACH) SetConsoleCtrlHandler(on_console_event, TRUE);
}
extern "C" __attribute__((section(".CRT$XLB"), used))
const PIMAGE_TLS_CALLBACK orvalis_close_request_tls_callback = on_process_event;

void install_close_request_handlers() { InterlockedExchange(&g_polled, 1); }

bool close_requested() { return InterlockedCompareExchange(&g_close_requested, 0, 0) != 0; }

// Every console event counts as Ctrl+C.
int close_request_signal() { return close_requested() ? 2 : 0; }

void set_forced_close_cleanup(void (*cleanup)()) { g_forced_close_cleanup = cleanup; }

int status_at_exit(int status) {
    if (InterlockedCompareExchange(&g_end, kEndedByProgram, kRunning) == kEndedByInterrupt)
        for (;;) Sleep(INFINITE);  // the handler's thread ends the process
    return status;
}
