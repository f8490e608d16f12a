// Crash reports on Windows: none; the system's own error reporting has the crash.
#include "platform/crash_report.h"

void report_crashes_on_stderr() {}
