// Driver logs in the form compilers use and editors jump to: "FILE:LINE:COLUMN: error: text"
// (or "warning:"), translated from the forms GL drivers write.
#pragma once

#include <string>
#include <vector>

// One line per message of log. Known forms:
//   Mesa       "0:12(5): error: text"               -> FILE:12:5: error: text
//   NVIDIA     "0(12) : error C0000: text"          -> FILE:12: error: text [C0000]
//   AMD        "ERROR: 0:12: text"                  -> FILE:12: error: text
// Any other non-empty line becomes "FILE: error: text" ("warning" when it says so, or when
// failed is false: a log of a step that succeeded holds no errors).
// Mesa's compiler counts columns in its preprocessor's output, where each run of blanks or a
// comment is one space; with the source given, its columns are mapped back onto the source.
std::vector<std::string> translate_driver_log(const std::string& log, const std::string& file,
                                              bool failed, const std::string* source = nullptr);

// The 1-based column in line of the 1-based column collapsed_column of the same line with
// every run of blanks and comments counted as one column.
int source_column(const std::string& line, int collapsed_column);
