// Zeroed locals. WebGL gives every local variable a value of zero when it is declared without
// one; Mesa's glsl_zero_init does that for scalars, vectors and matrices only, and leaves
// arrays and structs as the registers happen to hold them. This finds the local arrays and
// structs that a function declares without a value and writes the statements that zero them,
// to go right after each declaration (on its line, so no line moves).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// A local array or struct: its name and where it is declared.
struct LocalName {
    std::string name;
    size_t at;
};

struct LocalZeroing {
    size_t at;                      // where the statements go: just after the declaration's ";"
    std::string text;               // the statements
    std::vector<LocalName> locals;  // the locals they zero
};

// Reads code (a source with its comments and directives blanked, so its offsets are the
// source's) and returns the statements to insert, in the order of the text. Types may be
// written through the object-like macros given (name and text). *unzeroed gets the locals
// of a type it cannot take apart: a name that is no type it knows (a struct declared where
// it cannot see, say), an array without a size.
std::vector<LocalZeroing> zero_local_aggregates(const std::string& code,
                                                const std::map<std::string, std::string>& macros,
                                                std::vector<LocalName>* unzeroed);
