// Fitting shaders of other tools' dialects, by text: what is added goes on lines of its own,
// before a "#line" directive that gives the author's lines their own numbers again.
#include "source/dialect.h"

#include "source/annotations.h"
#include "source/isf.h"
#include "source/source_text.h"
#include "source/zeroed_locals.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

const char* const kPositionAttribute = "orvalis_position";
const char* const kFirstPersonCamera = "first person";

const char* const kVertexShaderSource =
    "varying vec3 org,dir;void main(){gl_Position=gl_Vertex;org=vec3(0,0,0);"
    "dir=normalize(-vec3(-gl_Vertex.x*1.333,-gl_Vertex.y,1));}";

// Shadertoy's inputs: name and declaration. The VS Code extension's own names (its old
// iGlobalTime, its iMouseButton and its channels past Shadertoy's four) are declared only
// for a source that uses them, so a Shadertoy source that names them itself ("#define
// iGlobalTime iTime", a function of that name) compiles as it did.
struct ShadertoyInput {
    const char* name;
    const char* declaration;
    bool when_used;
};
static const ShadertoyInput kShadertoyInputs[] = {
    {"iResolution", "uniform vec3 iResolution;", false},
    {"iTime", "uniform float iTime;", false},
    {"iTimeDelta", "uniform float iTimeDelta;", false},
    {"iFrameRate", "uniform float iFrameRate;", false},
    {"iFrame", "uniform int iFrame;", false},
    {"iMouse", "uniform vec4 iMouse;", false},
    {"iDate", "uniform vec4 iDate;", false},
    {"iSampleRate", "uniform float iSampleRate;", false},
    {"iChannelResolution", "uniform vec3 iChannelResolution[4];", false},
    {"iChannelTime", "uniform float iChannelTime[4];", false},
    {"iChannel0", "uniform sampler2D iChannel0;", false},
    {"iChannel1", "uniform sampler2D iChannel1;", false},
    {"iChannel2", "uniform sampler2D iChannel2;", false},
    {"iChannel3", "uniform sampler2D iChannel3;", false},
    {"iGlobalTime", "uniform float iGlobalTime;", true},
    {"iMouseButton", "uniform vec2 iMouseButton;", true},
    {"iChannel4", "uniform sampler2D iChannel4;", true},
    {"iChannel5", "uniform sampler2D iChannel5;", true},
    {"iChannel6", "uniform sampler2D iChannel6;", true},
    {"iChannel7", "uniform sampler2D iChannel7;", true},
    {"iChannel8", "uniform sampler2D iChannel8;", true},
    {"iChannel9", "uniform sampler2D iChannel9;", true},
};

// True when the identifier name is followed by "(" somewhere in text (comments blanked).
static bool calls_or_defines(const std::string& text, const std::string& name) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        if (at > 0 && is_identifier_char(text[at - 1])) continue;
        size_t i = at + name.size();
        if (i < text.size() && is_identifier_char(text[i])) continue;
        while (i < text.size() && isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i < text.size() && text[i] == '(') return true;
    }
    return false;
}

// True when the word occurs in text as a whole identifier.
static bool has_word(const std::string& text, const std::string& word) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at == 0 || !is_identifier_char(text[at - 1])) &&
            (end >= text.size() || !is_identifier_char(text[end])))
            return true;
    }
    return false;
}

// True when a conditional directive tests GL_ES alone: "#ifdef GL_ES", "#if defined(GL_ES)",
// "#if defined GL_ES" or "#if GL_ES".
static bool tests_gl_es(const std::string& text, const std::string& name, size_t at) {
    size_t end = at;
    while (end < text.size() && !line_end_length(text, end)) ++end;
    std::string rest;
    for (size_t i = at; i < end; ++i)
        if (!isspace(static_cast<unsigned char>(text[i]))) rest += text[i];
    if (name == "ifdef") return rest == "GL_ES";
    return name == "if" && (rest == "defined(GL_ES)" || rest == "definedGL_ES" || rest == "GL_ES");
}

// True when the source is WebGL 1's: a "precision" statement that desktop GLSL 1.10 would
// compile (anywhere but under a GL_ES test, which desktop GLSL skips), or an
// "#extension GL_OES_..." line (an ES extension). A source whose precision statements all sit
// under "#ifdef GL_ES" compiles on the desktop as it is, and is left so.
static bool is_webgl1(const std::string& text) {
    // Per open conditional: whether its current branch is compiled only where GL_ES is defined.
    std::vector<bool> es_only;
    int es_depth = 0;  // how many of them are
    const std::vector<size_t> starts = line_starts(text);
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        std::string name;
        size_t at = 0;
        if (directive_at(text, starts[i], &name, &at)) {
            if (name == "if" || name == "ifdef" || name == "ifndef") {
                es_only.push_back(tests_gl_es(text, name, at));
                es_depth += es_only.back();
            } else if ((name == "else" || name == "elif") && !es_only.empty() && es_only.back()) {
                es_only.back() = false;  // the branch for where GL_ES is not defined
                --es_depth;
            } else if (name == "endif" && !es_only.empty()) {
                es_depth -= es_only.back();
                es_only.pop_back();
            } else if (name == "extension" && text.compare(at, 7, "GL_OES_") == 0) {
                return true;
            }
        } else if (es_depth == 0 && has_word(text.substr(starts[i], end - starts[i]), "precision")) {
            return true;
        }
    }
    return false;
}

// Finds the "#iChannelN "PATH"" and "#iVertex "PATH"" lines, notes them and blanks them in
// both texts.
static void take_channel_lines(std::string* text, std::string* source, PreparedShader* shader) {
    const std::vector<size_t> starts = line_starts(*text);
    for (size_t i = 0; i < starts.size(); ++i) {
        std::string name;
        size_t at = 0;
        if (!directive_at(*text, starts[i], &name, &at)) continue;
        const bool vertex = name == "iVertex";
        if (!vertex && (name.size() != 9 || name.compare(0, 8, "iChannel") != 0 || name[8] < '0' ||
                        name[8] > '9'))
            continue;
        const int channel = vertex ? -1 : name[8] - '0';
        // The path is read from the source itself: "file://" would look like a comment.
        size_t end = at;
        while (end < source->size() && !line_end_length(*source, end)) ++end;
        std::string path = source->substr(at, end - at);
        if (!vertex && path.compare(0, 2, "::") == 0) {
            // A sampler setting: "#iChannelN::MinFilter "Nearest"", kept as "MinFilter Nearest".
            std::string setting;
            for (char c : path.substr(2))
                if (c != '"') setting += c;
            shader->channel_settings[channel].push_back(setting);
            for (size_t k = starts[i]; k < end; ++k) (*text)[k] = (*source)[k] = ' ';
            continue;
        }
        // A quoted path ends at its closing quote (a comment may follow); a bare one at the
        // end of the line.
        const size_t close = path.size() > 1 && path[0] == '"' ? path.find('"', 1) : 0;
        if (close != 0 && close != std::string::npos) path = path.substr(1, close - 1);
        while (!path.empty() && isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
        if (path.compare(0, 7, "file://") == 0) path = path.substr(7);
        if (vertex) {
            shader->vertex_path = path;
            shader->vertex_line = static_cast<int>(i) + 1;
        } else {
            shader->channel_path[channel] = path;
            shader->channel_line[channel] = static_cast<int>(i) + 1;
        }
        for (size_t k = starts[i]; k < end; ++k) (*text)[k] = (*source)[k] = ' ';
    }
}

// Takes the lines of a directive without arguments ("#iKeyboard", "#StrictCompatibility")
// out of both texts (blanked, so no line moves); true when there was one, with the first
// one's line (from 1) in *first_line when given.
static bool take_flag_line(const char* directive, std::string* text, std::string* source,
                           int* first_line = nullptr) {
    bool found = false;
    const std::vector<size_t> starts = line_starts(*text);
    for (size_t i = 0; i < starts.size(); ++i) {
        std::string name;
        size_t at = 0;
        if (!directive_at(*text, starts[i], &name, &at) || name != directive) continue;
        if (!found && first_line) *first_line = static_cast<int>(i) + 1;
        found = true;
        for (size_t k = starts[i]; k < text->size() && !line_end_length(*text, k); ++k)
            (*text)[k] = (*source)[k] = ' ';
    }
    return found;
}

// What "#iKeyboard" declares: the texture (rows: down, went down, toggled, went up, by the
// browser's key codes), a test of each row and the extension's names of the keys.
static std::string keyboard_declarations() {
    std::string text =
        "uniform sampler2D iKeyboard;\n"
        "bool isKeyDown(int key){return texelFetch(iKeyboard,ivec2(key,0),0).x>0.5;}\n"
        "bool isKeyPressed(int key){return texelFetch(iKeyboard,ivec2(key,1),0).x>0.5;}\n"
        "bool isKeyToggled(int key){return texelFetch(iKeyboard,ivec2(key,2),0).x>0.5;}\n"
        "bool isKeyReleased(int key){return texelFetch(iKeyboard,ivec2(key,3),0).x>0.5;}\n";
    static const struct {
        const char* name;
        int code;
    } kKeys[] = {
        {"Backspace", 8}, {"Tab", 9}, {"Enter", 13}, {"Shift", 16}, {"Ctrl", 17}, {"Alt", 18},
        {"Pause", 19}, {"CapsLock", 20}, {"Escape", 27}, {"Space", 32}, {"PageUp", 33},
        {"PageDown", 34}, {"End", 35}, {"Home", 36}, {"LeftArrow", 37}, {"UpArrow", 38},
        {"RightArrow", 39}, {"DownArrow", 40}, {"Insert", 45}, {"Delete", 46},
        {"LeftWindow", 91}, {"RightWindows", 92}, {"Select", 93}, {"Multiply", 106},
        {"Add", 107}, {"Subtract", 109}, {"Point", 110}, {"Divide", 111}, {"NumLock", 144},
        {"ScrollLock", 145}, {"SemiColon", 186}, {"Equal", 187}, {"Comma", 188}, {"Dash", 189},
        {"Period", 190}, {"ForwardSlash", 191}, {"GraveAccent", 192}, {"OpenBracket", 219},
        {"BackSlash", 220}, {"CloseBraket", 221}, {"SingleQuote", 222},
    };
    std::string names;
    for (const auto& key : kKeys)
        names += "const int Key_" + std::string(key.name) + "=" + std::to_string(key.code) + ";";
    for (int i = 0; i < 10; ++i) {
        names += "const int Key_" + std::to_string(i) + "=" + std::to_string(48 + i) + ";";
        names += "const int Key_Numpad" + std::to_string(i) + "=" + std::to_string(96 + i) + ";";
    }
    for (char c = 'A'; c <= 'Z'; ++c)
        names += "const int Key_" + std::string(1, c) + "=" + std::to_string(c) + ";";
    for (int i = 1; i <= 12; ++i)
        names += "const int Key_F" + std::to_string(i) + "=" + std::to_string(111 + i) + ";";
    return text + names + "\n";
}

// Takes the "#extension" lines out of both texts (blanked, so no line moves) and returns
// them: GLSL wants them before any declaration, and the workbench puts its own first. Each
// goes after a "#line" that gives it its own number, so the driver's messages about it name
// the author's line.
static std::string take_extension_lines(std::string* text, std::string* source,
                                        bool line_names_next) {
    std::string lines;
    const std::vector<size_t> starts = line_starts(*text);
    for (size_t i = 0; i < starts.size(); ++i) {
        std::string name;
        size_t at = 0;
        if (!directive_at(*text, starts[i], &name, &at) || name != "extension") continue;
        size_t end = starts[i];
        while (end < text->size() && !line_end_length(*text, end)) ++end;
        const size_t number = line_names_next ? i + 1 : i;
        lines += "#line " + std::to_string(number) + "\n" +
                 text->substr(starts[i], end - starts[i]) + "\n";
        for (size_t k = starts[i]; k < end; ++k) (*text)[k] = (*source)[k] = ' ';
    }
    return lines;
}

// True when the source reads glslViewer's "v_texcoord" (declared as a varying or an input).
static bool reads_texcoord(const std::string& text) {
    for (const char* keyword : {"varying", "in"})
        for (const Declaration& d : declarations(text, keyword))
            for (const auto& n : d.names)
                if (n.first == "v_texcoord" && d.type == "vec2") return true;
    return false;
}

// The vertex shader that links with a fragment shader of this version; with texcoord, it also
// hands over glslViewer's 0-1 coordinate across the image.
static std::string vertex_for(int version, const std::string& profile, bool texcoord) {
    const std::string version_line = "#version " + std::to_string(version) +
                                     (profile.empty() ? "" : " " + profile) + "\n";
    const bool es = version == 100 || profile == "es";
    const std::string precision = es ? "precision highp float;" : "";
    const std::string out = version == 100 || version < 130 ? "varying" : "out";
    const std::string declarations = precision + out + " vec3 org,dir;" +
                                     (texcoord ? out + " vec2 v_texcoord;" : "");
    const std::string position = version < 130 && version != 100 ? "gl_Vertex" : "orvalis_position";
    std::string body = "void main(){gl_Position=" + position +
                       ";org=vec3(0,0,0);dir=normalize(-vec3(-" + position + ".x*1.333,-" +
                       position + ".y,1));";
    if (texcoord) body += "v_texcoord=" + position + ".xy*0.5+0.5;";
    body += "}\n";
    if (position == "gl_Vertex") return version_line + declarations + body;
    const std::string in = version == 100 ? "attribute" : "in";
    return version_line + in + " vec4 orvalis_position;" + declarations + body;
}

// Shadertoy's inputs that text does not declare itself, its entry point's macro and, where
// the version needs one, the output the generated main writes. code is the text as the
// compiler proper sees it (directives blanked, object-like macros in place): the extension's
// own names are declared when it uses them.
static std::string shadertoy_prelude(const std::string& text, const std::string& code,
                                     bool output_variable, const PrepareOptions& options) {
    std::set<std::string> declared;
    for (const Declaration& d : declarations(text, "uniform"))
        for (const auto& n : d.names) declared.insert(n.first);
    // A channel past Shadertoy's four has its size in iChannelResolution too.
    bool extension_channels = false;
    for (int n = kChannelCount; n < kExtensionChannelCount; ++n)
        extension_channels = extension_channels || has_word(code, "iChannel" + std::to_string(n));
    std::string prelude = "#define HW_PERFORMANCE 1\n";
    for (const ShadertoyInput& input : kShadertoyInputs) {
        const std::string name = input.name;
        if (declared.count(name) || (input.when_used && !has_word(code, name))) continue;
        const bool channel = name.size() == 9 && name.compare(0, 8, "iChannel") == 0;
        if (channel && options.volume_channel[name[8] - '0'])
            prelude += "uniform sampler3D " + name + ";\n";
        else if (channel && options.cube_channel[name[8] - '0'])
            prelude += "uniform samplerCube " + name + ";\n";
        else if (name == "iChannelResolution" && extension_channels)
            prelude += "uniform vec3 iChannelResolution[" + std::to_string(kExtensionChannelCount) + "];\n";
        else
            prelude += std::string(input.declaration) + "\n";
    }
    if (options.sound && !declared.count("iBlockOffset")) prelude += "uniform float iBlockOffset;\n";
    if (output_variable) prelude += "out vec4 orvalis_colour;\n";
    return prelude;
}

// True when the word is declared in code as a variable or parameter of some type ("vec4
// fragColor", "out vec4 fragColor").
static bool declares_word(const std::string& code, const std::string& word) {
    for (size_t at = code.find(word); at != std::string::npos; at = code.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at > 0 && is_identifier_char(code[at - 1])) ||
            (end < code.size() && is_identifier_char(code[end])))
            continue;
        size_t before = at;
        while (before > 0 && isspace(static_cast<unsigned char>(code[before - 1]))) --before;
        size_t word_start = before;
        while (word_start > 0 && is_identifier_char(code[word_start - 1])) --word_start;
        if (word_start == before) continue;
        // "TYPE word", not "return word".
        const std::string previous = code.substr(word_start, before - word_start);
        if (previous != "return" && previous != "else" && previous != "case" && previous != "do")
            return true;
    }
    return false;
}

// True when code (directives blanked, macros in place) uses one of Shadertoy's inputs, or
// the VS Code extension's, that text does not declare: a main of its own written for the
// extension, which declares them for it.
static bool uses_undeclared_shadertoy_inputs(const std::string& text, const std::string& code) {
    std::set<std::string> declared;
    for (const char* keyword : {"uniform", "in", "varying", "const"})
        for (const Declaration& d : declarations(text, keyword))
            for (const auto& n : d.names) declared.insert(n.first);
    for (const ShadertoyInput& input : kShadertoyInputs)
        if (!declared.count(input.name) && has_word(code, input.name) && !declares_word(code, input.name))
            return true;
    return false;
}

// The text with its preprocessor directives blanked: what the compiler proper sees of it.
static std::string without_directives(const std::string& text) {
    std::string code = text;
    for (size_t start : line_starts(text)) {
        std::string name;
        size_t at = 0;
        if (!directive_at(text, start, &name, &at)) continue;
        for (size_t k = start; k < code.size() && !line_end_length(code, k); ++k) code[k] = ' ';
    }
    return code;
}

// A "#define" line: where its name starts and ends, where the line ends, and whether the
// macro takes parameters.
struct DefineLine {
    size_t name_at = 0, name_end = 0, line_end = 0;
    bool function_like = false;
};

// The "#define" lines of text, in order.
static std::vector<DefineLine> define_lines(const std::string& text) {
    std::vector<DefineLine> defines;
    for (size_t start : line_starts(text)) {
        std::string name;
        DefineLine define;
        if (!directive_at(text, start, &name, &define.name_at) || name != "define") continue;
        define.name_end = define.name_at;
        while (define.name_end < text.size() && is_identifier_char(text[define.name_end])) ++define.name_end;
        if (define.name_end == define.name_at) continue;
        define.function_like = define.name_end < text.size() && text[define.name_end] == '(';
        define.line_end = define.name_end;
        while (define.line_end < text.size() && !line_end_length(text, define.line_end)) ++define.line_end;
        defines.push_back(define);
    }
    return defines;
}

// The object-like macros text defines (the last definition of each name), with their text.
static std::map<std::string, std::string> object_macros(const std::string& text) {
    std::map<std::string, std::string> macros;
    for (const DefineLine& define : define_lines(text))
        if (!define.function_like)
            macros[text.substr(define.name_at, define.name_end - define.name_at)] =
                trimmed(text.substr(define.name_end, define.line_end - define.name_end));
    return macros;
}

// Longest text a macro may grow a line to while looking for the entry point.
static const size_t kMacroGrowthLimit = 1 << 16;

// The code (directives blanked) with the simple object-like macros text defines put in place
// of their names, so that an entry point written through one ("#define Main void
// mainImage(out vec4 Q, in vec2 U)", then "Main {") is seen, on its own line. Function-like
// macros are left as they are; a macro's text stays on the line of its use.
static std::string with_object_macros(const std::map<std::string, std::string>& macros,
                                      const std::string& code) {
    if (macros.empty()) return code;
    std::string expanded = code;
    // A few rounds reach a macro of macros; one that names itself stops growing at the limit.
    for (int round = 0; round < 8; ++round) {
        std::string next;
        bool changed = false;
        for (size_t i = 0; i < expanded.size();) {
            if (!is_identifier_start(expanded[i]) || (i > 0 && is_identifier_char(expanded[i - 1]))) {
                next += expanded[i++];
                continue;
            }
            size_t end = i;
            while (end < expanded.size() && is_identifier_char(expanded[end])) ++end;
            const std::string word = expanded.substr(i, end - i);
            const auto macro = macros.find(word);
            const bool known = macro != macros.end() && next.size() < code.size() + kMacroGrowthLimit;
            next += known ? " " + macro->second + " " : word;
            changed = changed || known;
            i = end;
        }
        expanded.swap(next);
        if (!changed || expanded.size() > code.size() + kMacroGrowthLimit) break;
    }
    return expanded;
}

// Where the entry point (mainImage, mainSound) is defined: the offset of its name, or npos
// when it cannot be found.
static size_t entry_at(const std::string& code, const std::string& name) {
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at > 0 && is_identifier_char(code[at - 1])) ||
            (end < code.size() && is_identifier_char(code[end])))
            continue;
        // A definition: "TYPE mainImage(...) {", the type being a word before it.
        size_t before = at;
        while (before > 0 && isspace(static_cast<unsigned char>(code[before - 1]))) --before;
        if (before == 0 || !is_identifier_char(code[before - 1])) continue;
        const size_t close = code.find(')', end);
        const size_t brace = close == std::string::npos ? close : code.find_first_not_of(" \t\r\n", close + 1);
        if (brace == std::string::npos || code[brace] != '{') continue;
        return at;
    }
    return std::string::npos;
}

// The line on which the entry point is defined (1 when it cannot be found).
static int entry_line(const std::string& code, const std::string& name = "mainImage") {
    const size_t at = entry_at(code, name);
    if (at == std::string::npos) return 1;
    const std::vector<size_t> starts = line_starts(code);
    return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin());
}

// True when mainSound is defined with two parameters (int samp, float time), the newer form;
// false for the older mainSound(float time).
static bool main_sound_takes_sample(const std::string& code) {
    const size_t at = entry_at(code, "mainSound");
    if (at == std::string::npos) return false;
    const size_t open = code.find('(', at);
    const size_t close = code.find(')', open);
    return close != std::string::npos && code.substr(open, close - open).find(',') != std::string::npos;
}

bool defines_main_sound(const std::string& source) {
    const std::string text = without_comments(source);
    const std::string code = with_object_macros(object_macros(text), without_directives(text));
    return calls_or_defines(code, "mainSound") && !calls_or_defines(code, "main");
}

// Zeroes the local arrays and structs a source declares without a value, as WebGL does
// (the driver zeroes only scalars, vectors and matrices): the statements go into source just
// after each declaration; code is source with comments and directives blanked. Those it
// cannot zero are named in warnings.
static void zero_locals(const std::string& code, const std::map<std::string, std::string>& macros,
                        const std::string& file, std::string* source, PreparedShader* shader) {
    // A function-like macro that opens or closes a block ("#define FOR(n) for(...) {") hides
    // where functions end: nothing is put in rather than a statement outside a function.
    const std::string text = without_comments(*source);
    for (const DefineLine& define : define_lines(text)) {
        if (!define.function_like) continue;
        int depth = 0;
        for (size_t k = define.name_end; k < define.line_end; ++k)
            depth += text[k] == '{' ? 1 : text[k] == '}' ? -1 : 0;
        if (depth == 0) continue;
        shader->annotation_warnings.push_back(
            file_position(file, *source, define.name_at) + ": warning: local arrays and structs are not "
            "zeroed here: this macro opens or closes a block, which hides where functions end");
        return;
    }
    std::vector<LocalName> unzeroed;
    const std::vector<LocalZeroing> zeroings = zero_local_aggregates(code, macros, &unzeroed);
    for (const LocalName& local : unzeroed)
        shader->annotation_warnings.push_back(
            file_position(file, *source, local.at) + ": warning: local '" + local.name +
            "' is not zeroed (the workbench cannot tell its type's parts): read before it is written, "
            "it holds whatever the driver leaves");
    for (auto zeroing = zeroings.rbegin(); zeroing != zeroings.rend(); ++zeroing) {
        // After a macro's name ("DECL" declaring the local), a space keeps the words apart.
        const bool after_word = zeroing->at > 0 && is_identifier_char((*source)[zeroing->at - 1]);
        source->insert(zeroing->at, (after_word ? " " : "") + zeroing->text);
    }
}

// The number the generated main's line is given: past any line an author writes.
static const int kGeneratedLine = 100000000;

// An ISF source: the host's declarations (or, for a header that cannot be read, an "#error"
// at the header) after the version and extension lines, then the author's lines.
static PreparedShader prepare_isf(const IsfHeader& isf, const VersionLine& version,
                                  const PrepareOptions& options, std::string source,
                                  std::string* text, PreparedShader* shader) {
    shader->native = false;
    const bool names_next = shader->mapping.line_names_next;
    const std::string extensions = take_extension_lines(text, &source, names_next);
    std::string prelude;
    if (isf.readable) {
        prelude = isf_prelude(isf, options.isf_pass,
                              options.own_vertex ? IsfStage::fragment_of_vertex : IsfStage::fragment, *text);
        for (const Annotation& annotation : isf_annotations(isf)) shader->annotations.push_back(annotation);
    } else {
        // At the header's line and column: the preprocessor counts raw columns.
        prelude = "#line " + std::to_string(isf.line) + "\n" +
                  std::string(static_cast<size_t>(std::max(isf.column - 1, 0)), ' ') + "#error " +
                  isf.error + "\n";
    }
    std::string head, rest = source;
    int first_line = 1;
    if (version.number) {
        head = source.substr(0, version.next_line_start);
        rest = source.substr(version.next_line_start);
        if (version.next_line_start == source.size() || !line_end_length(source, version.next_line_start - 1))
            head += "\n";
        first_line = version.line + 1;
        shader->vertex = vertex_for(version.number, version.profile, false);
        shader->native_vertex = false;
    } else {
        // The version ISF's hosts build such code at (source/isf.h).
        const int number = isf_glsl_version(*text);
        head = "#version " + std::to_string(number) + "\n";
        shader->vertex = vertex_for(number, "", false);
        shader->native_vertex = false;
    }
    const int line_number = names_next ? first_line : first_line - 1;
    shader->fragment = head + extensions + prelude + "#line " + std::to_string(line_number) + "\n" + rest;
    return std::move(*shader);
}

PreparedShader prepare_shader(const std::string& source_in, const PrepareOptions& options) {
    PreparedShader shader;
    // Annotations for other tools' controls never reach the driver.
    AnnotatedText annotated = read_annotations(source_in, options.file);
    shader.annotations = std::move(annotated.annotations);
    shader.annotation_warnings = std::move(annotated.warnings);
    shader.rewritten = annotated.changed;
    std::string source = annotated.changed ? annotated.text : source_in;
    std::string text = without_comments(source);
    take_channel_lines(&text, &source, &shader);
    // "#iKeyboard" wants the VS Code extension's keyboard functions and key names;
    // "#StrictCompatibility" asks it to compile as Shadertoy does, which is how its sources
    // are compiled here anyway.
    shader.keyboard = take_flag_line("iKeyboard", &text, &source);
    shader.strict_compatibility = take_flag_line("StrictCompatibility", &text, &source);
    // "#iFirstPersonControls" gives the source iViewMatrix, which the first-person camera moves.
    int first_person_line = 0;
    shader.first_person = take_flag_line("iFirstPersonControls", &text, &source, &first_person_line);
    if (shader.first_person) {
        // The camera's annotation stands where its line did.
        Annotation camera;
        camera.camera = kFirstPersonCamera;
        camera.line = first_person_line;
        camera.column = 1;
        shader.annotations.push_back(camera);
        shader.rewritten = true;
    }

    const VersionLine version = find_version(text);
    // A macro that mentions main is no main: only the code outside directives counts, with
    // the object-like macros it uses in place.
    const std::string plain_code = without_directives(text);
    const std::map<std::string, std::string> macros = object_macros(text);
    const std::string code = with_object_macros(macros, plain_code);
    // A source with mainSound alone (no mainImage, no main) is Shadertoy's too: its image is
    // black, and its sound pass calls mainSound.
    const bool sound_only = calls_or_defines(code, "mainSound") && !calls_or_defines(code, "mainImage") &&
                            !calls_or_defines(code, "main");
    shader.shadertoy = options.shadertoy_form || options.sound || sound_only ||
                       (calls_or_defines(code, "mainImage") && !calls_or_defines(code, "main"));
    // The VS Code extension's shaders may have a main of their own that writes gl_FragColor
    // (or fragColor), with Shadertoy's inputs: compiled as there, as GLSL ES 3.00 with those
    // inputs. Every pass of its passes is one; a file alone is one when it uses such an input
    // without declaring it (in the workbench's own dialect it would not compile).
    const IsfHeader isf = read_isf_header(source);
    const bool own_main = !version.number && !shader.shadertoy && !isf.present &&
                          (options.shadertoy_inputs || uses_undeclared_shadertoy_inputs(text, code));
    const bool webgl1 = !version.number && !shader.shadertoy && !own_main && is_webgl1(text);
    const bool texcoord = reads_texcoord(text);
    shader.mapping.line_names_next = line_directive_names_next_line(version);
    if (!isf.present && !version.number && !shader.shadertoy && !webgl1 && !own_main) {
        // The workbench's own dialect goes to the driver as it is: its local arrays and
        // structs are not zeroed, and the check says so.
        std::vector<LocalName> unzeroed;
        for (const LocalZeroing& zeroing : zero_local_aggregates(plain_code, macros, &unzeroed))
            unzeroed.insert(unzeroed.end(), zeroing.locals.begin(), zeroing.locals.end());
        std::sort(unzeroed.begin(), unzeroed.end(),
                  [](const LocalName& a, const LocalName& b) { return a.at < b.at; });
        for (const LocalName& local : unzeroed)
            shader.annotation_warnings.push_back(
                file_position(options.file, source, local.at) + ": warning: local '" + local.name +
                "' is not zeroed (the workbench's own dialect goes to the driver as written, "
                "which zeroes only scalars, vectors and matrices): read before it is written, "
                "it holds whatever the driver leaves");
    } else {
        zero_locals(plain_code, macros, options.file, &source, &shader);
        text = without_comments(source);
    }
    if (isf.present) return prepare_isf(isf, version, options, std::move(source), &text, &shader);
    if (!version.number && !shader.shadertoy && !webgl1 && !own_main) {
        shader.fragment = source;  // the workbench's own dialect, as it is
        if (texcoord) {
            shader.vertex = vertex_for(110, "", true);
            shader.vertex.erase(0, shader.vertex.find('\n') + 1);  // no version line, as ours
            shader.native_vertex = false;
        } else {
            shader.vertex = kVertexShaderSource;
        }
        return shader;
    }
    shader.native = false;
    shader.native_vertex = false;
    // Where the author names no version, the workbench compiles GLSL ES (1.00 for WebGL 1,
    // 3.00 for Shadertoy), whose "#line N" names the line after it.
    VersionLine used = version;
    if (!version.number) {
        used.number = webgl1 ? 100 : 300;
        used.profile = webgl1 ? "" : "es";
    }
    shader.mapping.line_names_next = line_directive_names_next_line(used);
    const bool es = used.number == 100 || used.profile == "es";
    const std::string extensions =
        take_extension_lines(&text, &source, shader.mapping.line_names_next);
    // A desktop browser computes at 32 bits whatever precision a WebGL shader asks for, and
    // such shaders are written for that: reduced precision is compiled as full precision.
    // Samplers too: GLSL ES gives sampler2D low precision unless told, and a float buffer read
    // at low precision loses most of its bits.
    const std::string full_precision =
        es ? "#define mediump highp\n#define lowp highp\nprecision highp sampler2D;\n" : "";
    shader.mapping.full_precision = es;
    shader.vertex = vertex_for(used.number, used.profile, texcoord);
    if (webgl1) {
        shader.fragment = "#version 100\n" + extensions + full_precision + "#line 1\n" + source;
        return shader;
    }
    // Shadertoy: its own language (GLSL ES 3.00 with high precision) unless the source names
    // one; the inputs after the version line; a main after the author's last line. Any other
    // source with a version of its own: as it is, but for its "#extension" lines and, in
    // GLSL ES, full precision.
    std::string head, rest = source;
    std::string prelude = extensions;
    if (version.number) {
        head = source.substr(0, version.next_line_start);
        rest = source.substr(version.next_line_start);
        if (version.next_line_start == source.size() || !line_end_length(source, version.next_line_start - 1))
            head += "\n";
        // What the workbench declares needs a precision in GLSL ES before the author's own.
        if (shader.shadertoy && es) prelude += "precision highp float;\nprecision highp int;\n";
    } else {
        head = "#version 300 es\n";
        prelude += "precision highp float;\nprecision highp int;\nprecision mediump sampler3D;\n";
    }
    prelude += full_precision;
    const bool output_variable = es ? used.number >= 300 : used.number >= 130;
    // A main of its own that declares an output of its own writes that one alone.
    bool own_output = false;
    if (own_main)
        for (const Declaration& d : declarations(text, "out")) own_output = own_output || !d.names.empty();
    if (shader.shadertoy || own_main)
        prelude += shadertoy_prelude(text, code, output_variable && !own_output, options);
    if ((shader.shadertoy || own_main) && shader.keyboard) prelude += keyboard_declarations();
    if ((shader.shadertoy || own_main) && shader.first_person && !declares_word(code, "iViewMatrix"))
        prelude += "uniform mat4 iViewMatrix;\n";
    if (own_main && !own_output) {
        prelude += "#define gl_FragColor orvalis_colour\n";
        // The extension also lets such a main write fragColor, mainImage's name, undeclared.
        if (has_word(code, "fragColor") && !declares_word(code, "fragColor"))
            prelude += "#define fragColor orvalis_colour\n";
    }
    if (own_main) prelude += "#define texture2D texture\n";
    const int first_line = version.number ? version.line + 1 : 1;
    const int line_number = shader.mapping.line_names_next ? first_line : first_line - 1;
    if (own_main) {
        shader.fragment = head + prelude + "#line " + std::to_string(line_number) + "\n" + rest;
        return shader;
    }
    if (!shader.shadertoy) {
        shader.fragment = prelude.empty() ? source
                                          : head + prelude + "#line " +
                                                std::to_string(line_number) + "\n" + rest;
        return shader;
    }
    // The generated main's names cannot be the author's macros. Cube A's looks along the
    // direction through the pixel of the face being drawn: orvalis_face turns the pixel's place
    // on the face (-1 to 1 across and down, as GL lays cube faces out) into it.
    std::string main = "void main(){vec4 orvalis_c=vec4(0.0);mainImage(orvalis_c,gl_FragCoord.xy);";
    if (options.cube_face)
        main = "uniform mat3 orvalis_face;\nvoid main(){vec4 orvalis_c=vec4(0.0);"
               "vec2 orvalis_p=gl_FragCoord.xy/iResolution.xy*2.0-1.0;"
               "mainCubemap(orvalis_c,gl_FragCoord.xy,vec3(0.0),"
               "normalize(orvalis_face*vec3(orvalis_p,1.0)));";
    const char* const entry = options.sound || sound_only ? "mainSound" : "mainImage";
    if (options.sound) {
        // One sample a pixel, row by row from the block's first; its time as Shadertoy
        // computes it, the block's time plus the pixel's offset.
        main = "uniform int orvalis_first_sample;uniform int orvalis_block_width;uniform int orvalis_first_row;"
               "void main(){int orvalis_i=int(gl_FragCoord.x)+(int(gl_FragCoord.y)-orvalis_first_row)*"
               "orvalis_block_width;"
               "float orvalis_t=iBlockOffset+float(orvalis_i)/iSampleRate;";
        main += output_variable ? "orvalis_colour" : "gl_FragColor";
        main += "=vec4(mainSound(";
        main += main_sound_takes_sample(code) ? "orvalis_first_sample+orvalis_i,orvalis_t)" : "orvalis_t)";
        main += ",0.0,1.0);}\n";
    } else {
        if (sound_only && !options.shadertoy_form) main = "void main(){vec4 orvalis_c=vec4(0.0);";
        main += output_variable ? "orvalis_colour" : "gl_FragColor";
        // The image is opaque; a buffer keeps what the pass wrote, alpha too.
        main += options.keep_alpha ? "=orvalis_c;}\n" : "=vec4(orvalis_c.rgb,1.0);}\n";
    }
    // It is numbered past any line of the author's (whose "#line" directives may number
    // theirs anyhow), and messages about it name the author's entry point (mainImage, mainSound).
    const bool ends_with_line_end = !rest.empty() && (rest.back() == '\n' || rest.back() == '\r');
    const int main_line = shader.mapping.line_names_next ? kGeneratedLine : kGeneratedLine - 1;
    shader.fragment = head + prelude + "#line " + std::to_string(line_number) + "\n" + rest +
                      (ends_with_line_end ? "" : "\n") + "#line " + std::to_string(main_line) +
                      "\n" + main;
    shader.mapping.generated_line = kGeneratedLine;
    shader.mapping.entry_line = entry_line(code, entry);
    return shader;
}

PreparedShader read_channel_lines(const std::string& source_in) {
    PreparedShader shader;
    // The annotations are taken out first, as prepare_shader does: a line of a "#preset" block
    // is a preset's value, whatever it looks like.
    AnnotatedText annotated = read_annotations(source_in, "");
    std::string source = annotated.changed ? std::move(annotated.text) : source_in;
    std::string text = without_comments(source);
    take_channel_lines(&text, &source, &shader);
    return shader;
}

std::string vscode_vertex_prelude(const std::string& vertex_text) {
    const std::string text = without_comments(vertex_text);
    const std::string code = without_directives(text);
    std::set<std::string> declared;
    for (const Declaration& d : declarations(text, "uniform"))
        for (const auto& n : d.names) declared.insert(n.first);
    std::string prelude;
    for (const ShadertoyInput& input : kShadertoyInputs) {
        const std::string name = input.name;
        if (declared.count(name) || !has_word(code, name) || declares_word(code, name)) continue;
        if (name == "iChannelResolution")
            prelude += "uniform vec3 iChannelResolution[" + std::to_string(kExtensionChannelCount) + "];\n";
        else
            prelude += std::string(input.declaration) + "\n";
    }
    if (has_word(code, "gl_VertexID"))
        prelude += "#define gl_VertexID (orvalis_vertex_position.y > 0.0 ? "
                   "(orvalis_vertex_position.x > 0.0 ? 0 : 1) : (orvalis_vertex_position.x < 0.0 ? 2 : 3))\n";
    return prelude;
}
