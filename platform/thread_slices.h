// Scheduling hints for worker threads that share the cores with the frame loop.
#pragma once

// Asks the scheduler for long time slices for the calling thread, its share of the processor
// unchanged: such a thread neither takes a core from a running thread when it wakes nor keeps
// one from a thread that wakes beside it. Where the system has no such hint, or refuses it,
// the thread runs as before.
void ask_for_long_time_slices();
