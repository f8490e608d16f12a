// Shaders split into files: "#include "FILE"" lines replaced by the file's text, and every
// line of the result traced back to the file and line it came from, so that a message about
// any of it names the place where the text really is.
#pragma once

#include <string>
#include <vector>

// Where a line of an assembled source came from: a file (an index into files) and its line.
struct LineOrigin {
    int file;
    int line;  // 1-based
};

// A source made of several files: the text the compiler gets and, per line of it, where
// that line came from. files names every file read, as it was opened ("dir/common.glsl").
struct AssembledSource {
    std::string text;
    std::vector<std::string> files;
    std::vector<LineOrigin> origins;  // empty: the text is files[0]'s own, line for line
};

// The folders "-I DIR" names, in order (every mode).
extern std::vector<std::string> g_include_dirs;

// The environment variable naming standing include folders (as PATH does), searched after
// the -I folders: Fragmentarium's system includes ("3D.frag"), say.
extern const char* const kIncludePathVariable;

// The places a file named name is looked for from the file including (or naming) it, in
// order: beside that file (unless angled, "#include <NAME>"), then in each of include_dirs,
// then in each folder of kIncludePathVariable; an absolute name alone.
std::vector<std::string> include_candidates(const std::string& name, const std::string& including,
                                            const std::vector<std::string>& include_dirs,
                                            bool angled = false);

// True when text holds an "#include" directive (outside comments).
bool has_includes(const std::string& text);

// Appends the text of file to source with its includes in place: "#include "NAME"" is looked
// up beside the including file, then in each of include_dirs and the standing folders
// (include_candidates); "#include <NAME>" in the folders alone. A file included before is not
// included again (so include guards are not needed), and the included text starts on a line
// of its own. An include in a block the preprocessor would skip ("#if 0", "#ifdef" of a name
// not defined so far, counting what source holds already) is left as a line it skips.
// Fragmentarium's "#donotrun", which marks a file as one only to include, is blanked in every
// included file (it stays in the file run). False, with *error ("FILE:LINE:COLUMN: error: ..."
// at the directive) for a file that cannot be read or is over kMaxSourceBytes, a file that
// includes itself through others, includes nested more than 200 deep, and a source that would
// pass kMaxSourceBytes.
// Names in predefined count as defined before the text (glslViewer's BUFFER_0 of a pass).
bool append_with_includes(const std::string& file, const std::string& text,
                          const std::vector<std::string>& include_dirs, AssembledSource* source,
                          std::string* error, const std::vector<std::string>& predefined = {});

// The message with a leading "FILE:LINE" of the assembled source (FILE being name, the name
// the messages were made with) turned into the file and line the text came from.
std::string place_message(const std::string& message, const std::string& name,
                          const AssembledSource& source);

// The text of each of the files (by index) as far as the assembled source holds it: its lines
// in their places (an include's line empty), for showing a line a message names.
std::vector<std::string> file_texts(const AssembledSource& source);
