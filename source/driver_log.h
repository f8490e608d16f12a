// Driver logs in the form compilers use and editors jump to: "FILE:LINE:COLUMN: error: text"
// (or "warning:"), translated from the forms GL drivers write.
#pragma once

#include "source/source_text.h"

#include <string>
#include <vector>

// One line per message of log. Known forms:
//   Mesa       "0:12(5): error: text"               -> FILE:12:5: error: text
//   NVIDIA     "0(12) : error C0000: text"          -> FILE:12: error: text [C0000]
//   AMD        "ERROR: 0:12: text"                  -> FILE:12: error: text
// Any other non-empty line becomes "FILE: error: text" ("warning" when it says so, or when
// failed is false: a log of a step that succeeded holds no errors). A message the driver
// repeats is given once.
// With the source given, Mesa's positions are mapped back onto it (see mesa_source_position),
// and with a mapping, through what the workbench changed on the way to the driver.
std::vector<std::string> translate_driver_log(const std::string& log, const std::string& file,
                                              bool failed, const std::string* source = nullptr,
                                              const SourceMapping* mapping = nullptr);

// Mesa numbers lines as "#line" directives say and counts columns in its preprocessor's
// output, where each run of blanks, comments and joined lines is one space and macros are
// expanded. Maps such a line and column back onto the source: returns true with the source's
// own *line and *column when the place is known exactly; false with *line the best line
// known (the reported one when no line of the source matches it alone) when not.
bool mesa_source_position(const std::string& source, int reported_line, int reported_column,
                          int* line, int* column, const SourceMapping* mapping = nullptr);
