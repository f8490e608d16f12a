// Which lines of a source the GLSL preprocessor would skip: "#if", "#ifdef", "#ifndef",
// "#elif", "#else" and "#endif" followed with the "#define"s and "#undef"s seen so far, so that
// what sits in a disabled block (an "#include" in "#if 0") is left alone as the compiler
// leaves it. Where a condition cannot be decided from the text alone (a macro the driver or
// the workbench defines, a function-like macro, an undefined name), the block counts as
// taken: the caller treats its lines as it would without the test.
#pragma once

#include <map>
#include <string>
#include <vector>

// Yes, no, or not known from the text.
enum class Certainty { no, yes, maybe };

struct MacroDefinition {
    Certainty defined = Certainty::no;
    std::string body;  // the replacement text of an object-like macro
    bool function_like = false;
};

struct ConditionalGroup {
    Certainty branch = Certainty::yes;  // whether the lines of the current branch are taken
    Certainty taken = Certainty::yes;   // whether an earlier branch of the group was taken
    bool inside_skipped = false;        // the whole group sits in a skipped block
};

struct ConditionState {
    std::map<std::string, MacroDefinition> macros;
    std::vector<ConditionalGroup> groups;
};

// Feeds one directive line: its name ("ifdef") and the text after it up to the line end
// (comments blanked). Directives other than the conditional ones, define and undef are
// ignored.
void follow_directive(ConditionState* state, const std::string& name, const std::string& rest);

// True when the lines at this point are surely skipped by the preprocessor.
bool surely_skipped(const ConditionState& state);

// The value of a "#if" expression with the macros known: yes for non-zero, no for zero,
// maybe when it cannot be decided (exposed for the tests of the expression reader).
Certainty condition_value(const ConditionState& state, const std::string& expression);
