// The values of the shader's own uniforms, kept beside the shader in "FILE.values": a small
// text file that diffs well. Its first lines hold the current values that differ from their
// defaults, one "name = value" a line; each "[NAME]" line starts a named preset, whose lines
// give the values it sets over the defaults. Lines it cannot read are warned about once and
// written back as they were; values of names the shader no longer has are kept too.
// Several windows may have the file open: each write reads it again and changes only what
// this window changed since (the values it edited, the presets it saved or deleted), under a
// lock the writers share, so that what another window saved stays.
#pragma once

#include "render/own_uniforms.h"

#include <string>
#include <vector>

// One line of the file: a value, or a line kept as it is (name empty).
struct ValueLine {
    std::string name, value;
    std::string kept;
};

struct ValueSection {
    std::string preset;  // "" for the current values, and for a preset header with no name
    std::vector<ValueLine> lines;
    std::string header;  // a preset's header line as it was read ("" for one made here)
};

// The file, its current values first (always there, maybe empty).
struct ValuesFile {
    std::vector<ValueSection> sections;
};

// Reads the text of a values file; "FILE:LINE: warning: ..." for each line it cannot read.
ValuesFile parse_values_text(const std::string& text, const std::string& file,
                             std::vector<std::string>* warnings);
std::string format_values_text(const ValuesFile& values);

// The values file of a shader file.
std::string values_file_of(const std::string& shader_file);

// The largest values file that is read or written: far more than any real one holds. A larger
// one is said once and left as it is.
extern const long kLargestValuesFile;

// The values of the named preset: a saved one in the shader's values file, else a "#preset"
// block of the source; false with *error naming those there are when there is none.
bool find_preset(const std::string& shader_file, const std::string& name, ValueTexts* values,
                 std::string* error);

// The window's side. Reads the shader's values file (warnings on stderr); its current values
// are given to the own uniforms now, or once a build first has some.
void open_saved_values(const std::string& shader_file);

// Takes the values the uniforms have now as the window's starting ones, which are no change
// to write (those --preset and --set give when the window opens).
void take_starting_values();

// Writes the values the window changed since the file was read or written, at most once
// every few hundred milliseconds (now_ms: the tick counter), or at once with force. A frame
// that changed nothing costs a comparison of the values, whatever the file holds.
void keep_saved_values(double now_ms, bool force = false);

// True while changed values wait for their write.
bool saved_values_waiting();

// The presets the window offers: the saved ones, then the source's not saved over. Made again
// only when they change.
const std::vector<std::string>& preset_names();
// Applies the named preset; false when there is none.
bool apply_preset(const std::string& name);
// Saves the current values (all of them) as the named preset, replacing one of that name.
void save_preset(const std::string& name);
// Deletes the saved preset of that name; false when there is none (a source's preset stays).
bool delete_preset(const std::string& name);
