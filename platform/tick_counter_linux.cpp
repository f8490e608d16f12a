// Tick counter on Linux: the monotonic clock, which counts from system start and never
// jumps with the wall clock.
#include "platform/tick_counter.h"

#include <time.h>  // Required for: clock_gettime(), CLOCK_MONOTONIC

uint32_t get_tick_count() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                        static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // keeps the low 32 bits: wraps at 2^32
}
