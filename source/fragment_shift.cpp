// Shifting gl_FragCoord by a uniform. The declaration goes after the "#version" line and the
// "#extension" lines that follow it (nothing else may come before those); every use of
// gl_FragCoord outside comments, macros' bodies included, reads the shifted value.
#include "source/fragment_shift.h"

#include "source/source_text.h"

const char* const kFragmentShiftUniform = "orvalis_fragment_shift";

// Where the declaration can go: after "#version" and the "#extension" lines right after it
// (blank lines and comments between them count as nothing).
static size_t declaration_place(const std::string& bare) {
    const VersionLine version = find_version(bare);
    size_t place = version.number ? version.next_line_start : 0;
    const std::vector<size_t> starts = line_starts(bare);
    for (size_t start : starts) {
        if (start < place) continue;
        std::string name;
        size_t rest = 0;
        if (directive_at(bare, start, &name, &rest)) {
            if (name != "extension") break;
        } else if (!trimmed(bare.substr(start, bare.find('\n', start) - start)).empty()) {
            break;
        }
        const size_t end = bare.find('\n', start);
        place = end == std::string::npos ? bare.size() : end + 1;
    }
    return place;
}

bool shift_fragment_coordinates(const std::string& fragment, std::string* shifted, std::string* error) {
    static const std::string kName = "gl_FragCoord";
    const std::string bare = without_comments(fragment);
    const size_t place = declaration_place(bare);
    std::string out;
    size_t copied = 0;
    for (size_t at = bare.find(kName); at != std::string::npos; at = bare.find(kName, at + 1)) {
        const size_t end = at + kName.size();
        if ((at > 0 && is_identifier_char(bare[at - 1])) ||
            (end < bare.size() && is_identifier_char(bare[end])))
            continue;
        // "in vec4 gl_FragCoord" (with layout qualifiers or not) declares it anew.
        size_t before = at;
        while (before > 0 && (bare[before - 1] == ' ' || bare[before - 1] == '\t')) --before;
        if (before >= 4 && bare.compare(before - 4, 4, "vec4") == 0) {
            *error = "it declares gl_FragCoord itself";
            return false;
        }
        if (at < place) continue;  // in a directive before the declaration: cannot be read
        out.append(fragment, copied, at - copied);
        out += std::string("(gl_FragCoord+vec4(") + kFragmentShiftUniform + ",0.0,0.0))";
        copied = end;
    }
    out.append(fragment, copied, std::string::npos);
    // Inserted last: offsets above are of the text without it.
    // GLSL ES wants a precision for it: gl_FragCoord's own (mediump in GLSL ES 1.00, where
    // the sum is then reckoned as the whole image's coordinates are), highp from 3.00; desktop
    // GLSL before 1.30 takes none.
    const std::string name = kFragmentShiftUniform;
    const char* const precision = find_version(bare).number == 100 ? "mediump" : "highp";
    const std::string declaration = "#ifdef GL_ES\nuniform " + std::string(precision) + " vec2 " + name +
                                    ";\n#else\nuniform vec2 " + name + ";\n#endif\n";
    out.insert(place, declaration);
    *shifted = out;
    return true;
}
