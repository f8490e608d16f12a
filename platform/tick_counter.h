// Millisecond tick counter: milliseconds since system start, as an unsigned 32-bit count
// that wraps at 2^32 (about every 49.7 days). Callers do their time arithmetic in 32-bit
// wrap-around, so the wrap is harmless.
#pragma once

#include <cstdint>

uint32_t get_tick_count();
