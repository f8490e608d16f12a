// What every benchmark measures with: a steady clock, this process's CPU time and the median
// of its rounds.
#pragma once

#include <vector>

// Seconds on the steady clock (from an arbitrary start).
double seconds_now();
// CPU seconds this process has used (user and system, every thread).
double cpu_seconds();
// The middle value (the upper of the two for an even count); values must not be empty.
double median(std::vector<double> values);
