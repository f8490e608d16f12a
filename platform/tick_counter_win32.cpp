// Tick counter on Windows: the system's own millisecond count since start-up, 32 bits wide.
#include "platform/tick_counter.h"

#include <windows.h>  // Required for: GetTickCount()

uint32_t get_tick_count() { return static_cast<uint32_t>(GetTickCount()); }
