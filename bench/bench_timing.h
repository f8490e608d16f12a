// What every benchmark measures with: a steady clock and the median of its rounds.
#pragma once

#include <vector>

// Seconds on the steady clock (from an arbitrary start).
double seconds_now();
// The middle value (the upper of the two for an even count); values must not be empty.
double median(std::vector<double> values);
