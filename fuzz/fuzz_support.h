// What the fuzz targets share: a check that stops the run with a message (libFuzzer then keeps
// the input), the place checks every reader of a source's text needs, and a temporary folder
// for readers that take only paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Stops the run, naming what did not hold, when ok is false.
void fuzz_check(bool ok, const std::string& what);

// A line and column (1-based) lies in text, whose lines start at starts (line_starts of it): the
// column may stand just after the line's last character (an end of line or of text).
void check_position(const std::string& text, const std::vector<size_t>& starts, int line,
                    int column, const std::string& what);

// Each message that starts "FILE:LINE:" or "FILE:LINE:COLUMN:" names a place in text.
void check_message_positions(const std::vector<std::string>& messages, const std::string& file,
                             const std::string& text);

// A fresh folder under $TMPDIR (or /tmp) for one input, removed with everything in it by
// remove_fuzz_folder.
std::string make_fuzz_folder();
void remove_fuzz_folder(const std::string& folder);

// Writes bytes into a file (the folder exists).
void write_fuzz_file(const std::string& path, const std::string& bytes);

// Splits data into pieces at the byte sequence "\n---\n" (a file set, arguments, ...).
std::vector<std::string> split_pieces(const uint8_t* data, size_t size, const char* separator);

// A set of files made from the input: pieces split at "\n---\n", each a name on its first line
// and the file's text after it. Names keep only letters, digits, '.', '_' and '-', and one
// leading "inc/" (a file of the include folder); an empty one, and "inc" itself, becomes
// "fN.glsl". Each file is written into folder (and folder/inc); the first is the one read.
struct FuzzFile {
    std::string name;  // as written under folder ("a.glsl", "inc/b.glsl")
    std::string text;
};
std::vector<FuzzFile> write_file_set(const uint8_t* data, size_t size, const std::string& folder);
