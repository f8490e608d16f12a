// Positions in a shader's source as a GLSL preprocessor sees them: "\n", "\r", "\r\n" and
// "\n\r" each end a line, comments may span lines, and a backslash before a line end joins
// two lines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The length of the line end at text[at] (1 or 2), or 0 when there is none.
size_t line_end_length(const std::string& text, size_t at);

// The offset where each line starts; line 1 is element 0.
std::vector<size_t> line_starts(const std::string& text);

// The 1-based line and column of a byte offset.
void offset_position(const std::string& text, size_t offset, int* line, int* column);

// The text with its comments blanked out (line ends kept), so offsets still give the line
// and column of what remains.
std::string without_comments(const std::string& text);

// True for the characters of GLSL identifiers (first: letters and '_'; rest: also digits).
bool is_identifier_start(char c);
bool is_identifier_char(char c);
