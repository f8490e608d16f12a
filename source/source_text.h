// Positions in a shader's source as a GLSL preprocessor sees them: "\n", "\r", "\r\n" and
// "\n\r" each end a line, comments may span lines, and a backslash before a line end joins
// two lines.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The length of the line end at text[at] (1 or 2), or 0 when there is none.
size_t line_end_length(const std::string& text, size_t at);

// The offset where each line starts; line 1 is element 0.
std::vector<size_t> line_starts(const std::string& text);

// The 1-based line and column of a byte offset.
void offset_position(const std::string& text, size_t offset, int* line, int* column);

// "FILE:LINE:COLUMN" for a byte offset of text.
std::string file_position(const std::string& file, const std::string& text, size_t offset);

// The text with its comments blanked out (line ends kept), so offsets still give the line
// and column of what remains.
std::string without_comments(const std::string& text);

// True for the characters of GLSL identifiers (first: letters and '_'; rest: also digits).
// text without the spaces, tabs and carriage returns at its ends.
std::string trimmed(const std::string& text);

// "a, b and c": names for a message.
std::string names_list(const std::vector<std::string>& names);

bool is_identifier_start(char c);
bool is_identifier_char(char c);

// A declaration of names with a storage keyword ("uniform", "varying"): its type and, per
// declared name, the name's offset in the source.
struct Declaration {
    std::string type;
    std::vector<std::pair<std::string, size_t>> names;
};

// Every "KEYWORD [qualifiers] TYPE name [= ...], name ...;" of text (comments blanked).
std::vector<Declaration> declarations(const std::string& text, const char* keyword);

// Reads a directive line ("# name rest") that starts at offset at: its name, and where the
// rest starts. False when the line is no directive.
bool directive_at(const std::string& text, size_t at, std::string* name, size_t* rest);

// The "#version N [profile]" line of a source (comments blanked): number 0 when there is none.
struct VersionLine {
    int number = 0;
    std::string profile;         // "es", "core", "compatibility" or ""
    int line = 0;                // 1-based
    size_t next_line_start = 0;  // where the line after it starts
};
VersionLine find_version(const std::string& text);

// Whether "#line N" names the line after the directive (true) or its own line (false).
bool line_directive_names_next_line(const VersionLine& version);

// How the text a driver compiled differs from the author's source, for mapping the driver's
// positions back onto it.
struct SourceMapping {
    bool line_names_next = false;  // the compiled dialect's "#line N" names the line after it
    bool full_precision = false;   // "mediump" and "lowp" are macros for "highp" there
    int generated_line = 0;        // the reported line of text the workbench added (0: none)
    int entry_line = 0;            // the author's line that generated text stands for
};
