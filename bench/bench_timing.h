// What every benchmark measures with: a steady clock, this process's CPU time and the median
// of its rounds.
#pragma once

#include <string>
#include <vector>

// Seconds on the steady clock (from an arbitrary start).
double seconds_now();
// CPU seconds this process has used (user and system, every thread).
double cpu_seconds();
// The middle value (the upper of the two for an even count); values must not be empty.
double median(std::vector<double> values);

// A program run to its end with its output dropped: its wall time, exit status (-1 when a
// signal ended it) and peak resident memory.
struct QuietRun {
    double seconds = 0;
    int status = -1;
    double peak_mb = 0;
};
QuietRun run_quietly(const std::vector<std::string>& command);
