// Crash reports on POSIX: a handler on a stack of its own (a stack overflow still reports)
// writes the signal and glibc's backtrace of the crashing thread to stderr with write(2)
// only, then ends the process with the same signal by its default action.
#include "platform/crash_report.h"

#include <execinfo.h>  // Required for: backtrace(), backtrace_symbols_fd()
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVALIS_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(ORVALIS_ADDRESS_SANITIZER)
// AddressSanitizer reports crashes itself, better.
void report_crashes_on_stderr() {}
#else
// Frames of the crashing thread reported at most.
static const int kMostFrames = 64;
// The handler's own stack: large enough for backtrace and the write calls.
static const size_t kHandlerStackSize = 64 * 1024;

// All mutable state of this file.
static char g_handler_stack[kHandlerStackSize];

static const char* signal_words(int signal_number) {
    switch (signal_number) {
        case SIGSEGV: return "SIGSEGV, a segmentation fault";
        case SIGBUS: return "SIGBUS, a bus error";
        case SIGILL: return "SIGILL, an illegal instruction";
        case SIGFPE: return "SIGFPE, an arithmetic fault";
        default: return "SIGABRT, an abort";
    }
}

static void write_text(const char* text) {
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, text, left);
        if (written <= 0) return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

static void on_crash(int signal_number) {
    write_text("orvalis: crashed (");
    write_text(signal_words(signal_number));
    write_text("); the calls that led there:\n");
    void* frames[kMostFrames];
    const int count = backtrace(frames, kMostFrames);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    // The handler was reset on entry (SA_RESETHAND): this ends the process as the signal would.
    raise(signal_number);
}

void report_crashes_on_stderr() {
    // backtrace loads the unwinder on its first call, which may allocate: done here, not in
    // the handler.
    void* frame[1];
    backtrace(frame, 1);
    stack_t stack{};
    stack.ss_sp = g_handler_stack;
    stack.ss_size = sizeof g_handler_stack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = on_crash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    for (int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(signal_number, &action, nullptr);
}
#endif
