// A report on stderr when the program crashes: which signal ended it and the calls that led
// there, library by library, so that a crash seen once (on a user's machine, in CI) says
// where it happened. The process still ends with the signal's own status afterwards.
#pragma once

// Installs the report for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT. Call once, early. Not
// installed under AddressSanitizer, whose own report is the better one; on Windows nothing.
void report_crashes_on_stderr();
