// Finding local arrays and structs declared without a value, by their tokens: the struct
// types the text declares (with their fields), the function bodies, and in them each
// statement that starts with a type and a name. A loop zeroes an array element by element
// (its size may be a constant's name, and GLSL ES 1.00 has no array constructors), a struct
// field by field.
#include "source/zeroed_locals.h"

#include "source/source_text.h"

#include <cctype>
#include <map>
#include <set>

namespace {

struct Token {
    std::string text;
    size_t begin, end;
};

struct Field {
    std::string name, type;
    std::vector<std::string> sizes;  // array sizes as written, outermost first
};

using Structs = std::map<std::string, std::vector<Field>>;

// Deeper nesting of structs and arrays than this is left alone (and named).
const int kMaxNesting = 16;

// Tokens macros may add to a source's own, in all.
const long long kMaxMacroTokens = 1 << 20;

}  // namespace

// The tokens of code: identifiers, numbers, and every other character alone.
static std::vector<Token> tokens_of(const std::string& code);

// The tokens of code with object-like macros in place of their names ("#define END }" ends a
// block), each token of a macro's text at the place of the name it stands for. As in the
// preprocessor, a macro is not expanded again inside its own text; *budget bounds the tokens
// macros may add, however they nest.
static std::vector<Token> expanded_tokens(const std::string& code,
                                          const std::map<std::string, std::string>& macros,
                                          std::set<std::string>* expanding, long long* budget) {
    std::vector<Token> tokens = tokens_of(code);
    if (macros.empty()) return tokens;
    std::vector<Token> expanded;
    for (const Token& token : tokens) {
        const auto macro = macros.find(token.text);
        if (macro == macros.end() || expanding->count(token.text) || *budget <= 0) {
            expanded.push_back(token);
            continue;
        }
        expanding->insert(token.text);
        for (Token part : expanded_tokens(macro->second, macros, expanding, budget)) {
            part.begin = token.begin;
            part.end = token.end;
            expanded.push_back(part);
            --*budget;
        }
        expanding->erase(token.text);
    }
    return expanded;
}

static std::vector<Token> tokens_of(const std::string& code) {
    std::vector<Token> tokens;
    for (size_t i = 0; i < code.size();) {
        const unsigned char c = static_cast<unsigned char>(code[i]);
        if (isspace(c)) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        if (is_identifier_start(code[i])) {
            while (end < code.size() && is_identifier_char(code[end])) ++end;
        } else if (isdigit(c) || (c == '.' && end < code.size() && isdigit(static_cast<unsigned char>(code[end])))) {
            while (end < code.size() &&
                   (is_identifier_char(code[end]) || code[end] == '.' ||
                    ((code[end] == '+' || code[end] == '-') && (code[end - 1] == 'e' || code[end - 1] == 'E'))))
                ++end;
        }
        tokens.push_back(Token{code.substr(i, end - i), i, end});
        i = end;
    }
    return tokens;
}

// The zero of a type of scalars, vectors or matrices; "" for any other type.
static std::string zero_of(const std::string& type) {
    static const std::set<std::string> floats = {
        "float", "vec2", "vec3", "vec4", "mat2", "mat3", "mat4", "mat2x2", "mat2x3", "mat2x4",
        "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4", "double", "dvec2", "dvec3",
        "dvec4", "dmat2", "dmat3", "dmat4"};
    if (floats.count(type)) return type + "(0.0)";
    if (type == "int" || type == "ivec2" || type == "ivec3" || type == "ivec4") return type + "(0)";
    if (type == "uint" || type == "uvec2" || type == "uvec3" || type == "uvec4") return type + "(0u)";
    if (type == "bool" || type == "bvec2" || type == "bvec3" || type == "bvec4") return type + "(false)";
    return "";
}

// Words that start a statement and are no type.
static bool is_statement_keyword(const std::string& word) {
    static const std::set<std::string> keywords = {
        "return", "else", "case", "default", "break", "continue", "discard", "do", "while",
        "for", "if", "switch", "const", "struct", "in", "out", "inout", "uniform", "layout",
        "precision", "invariant", "true", "false"};
    return keywords.count(word) > 0;
}

// The type a name stands for through object-like macros ("#define V vec3"); the name itself
// when it is no macro of one word.
static std::string resolved_type(const std::string& name, const std::map<std::string, std::string>& macros) {
    std::string type = name;
    for (int hop = 0; hop < 8; ++hop) {
        const auto macro = macros.find(type);
        if (macro == macros.end()) break;
        // One name, after any precision ("#define V highp vec3").
        std::string body = macro->second;
        for (const char* precision : {"highp", "mediump", "lowp"}) {
            const std::string word = std::string(precision) + " ";
            if (body.compare(0, word.size(), word) == 0) body = trimmed(body.substr(word.size()));
        }
        size_t end = 0;
        while (end < body.size() && is_identifier_char(body[end])) ++end;
        if (body.empty() || !is_identifier_start(body[0]) || end != body.size()) break;
        type = body;
    }
    return type;
}

static bool is_precision(const std::string& word) {
    return word == "highp" || word == "mediump" || word == "lowp" || word == "precise";
}

// The index just past the bracket or parenthesis that closes the one at open.
static size_t past_closing(const std::vector<Token>& tokens, size_t open) {
    int depth = 0;
    for (size_t i = open; i < tokens.size(); ++i) {
        const std::string& t = tokens[i].text;
        if (t == "(" || t == "[" || t == "{") ++depth;
        else if ((t == ")" || t == "]" || t == "}") && --depth == 0) return i + 1;
    }
    return tokens.size();
}

// Reads "[E][F]..." from tokens[*i] on: the sizes' texts, *i past them. False for
// an unsized "[]".
static bool read_sizes(const std::vector<Token>& tokens, size_t* i,
                       std::vector<std::string>* sizes) {
    bool sized = true;
    while (*i < tokens.size() && tokens[*i].text == "[") {
        const size_t close = past_closing(tokens, *i);
        if (close - *i < 3) sized = false;
        else {
            // From the tokens, which may come from a macro's text.
            std::string size;
            for (size_t k = *i + 1; k + 1 < close; ++k) size += (size.empty() ? "" : " ") + tokens[k].text;
            sizes->push_back(size);
        }
        *i = close;
    }
    return sized;
}

// The struct types code declares: "struct NAME { TYPE a, b[2]; ... }".
static Structs structs_of(const std::vector<Token>& tokens,
                          const std::map<std::string, std::string>& macros) {
    Structs structs;
    for (size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (tokens[i].text != "struct" || !is_identifier_start(tokens[i + 1].text[0]) ||
            tokens[i + 2].text != "{")
            continue;
        std::vector<Field> fields;
        size_t at = i + 3;
        bool readable = true;
        while (at < tokens.size() && tokens[at].text != "}" && readable) {
            while (at < tokens.size() && is_precision(tokens[at].text)) ++at;
            if (at >= tokens.size() || !is_identifier_start(tokens[at].text[0])) {
                readable = false;
                break;
            }
            const std::string type = resolved_type(tokens[at++].text, macros);
            std::vector<std::string> type_sizes;
            readable = read_sizes(tokens, &at, &type_sizes);
            while (readable && at < tokens.size() && is_identifier_start(tokens[at].text[0])) {
                Field field{tokens[at++].text, type, type_sizes};
                readable = read_sizes(tokens, &at, &field.sizes);
                fields.push_back(field);
                if (at < tokens.size() && tokens[at].text == ",") ++at;
            }
            if (at < tokens.size() && tokens[at].text == ";") ++at;
            else readable = false;
        }
        if (readable) structs[tokens[i + 1].text] = fields;
        i = at;
    }
    return structs;
}

// Appends the statements that zero lvalue, of type with these array sizes (from the first
// one on); false when some part of it has a type that cannot be zeroed here.
static bool zero_statements(const std::string& lvalue, const std::string& type,
                            const std::vector<std::string>& sizes, size_t first,
                            const Structs& structs, int depth, std::string* out) {
    if (depth > kMaxNesting) return false;
    if (first < sizes.size()) {
        const std::string index = "orvalis_z" + std::to_string(depth);
        *out += "for(int " + index + "=0;" + index + "<(" + sizes[first] + ");++" + index + "){";
        if (!zero_statements(lvalue + "[" + index + "]", type, sizes, first + 1, structs, depth + 1, out))
            return false;
        *out += "}";
        return true;
    }
    const auto known = structs.find(type);
    if (known != structs.end()) {
        for (const Field& field : known->second)
            if (!zero_statements(lvalue + "." + field.name, field.type, field.sizes, 0, structs,
                                 depth + 1, out))
                return false;
        return true;
    }
    const std::string zero = zero_of(type);
    if (zero.empty()) return false;
    *out += lvalue + "=" + zero + ";";
    return true;
}

// The index of the ";" that ends the statement starting at i (outside brackets), or the
// tokens' count.
static size_t statement_end(const std::vector<Token>& tokens, size_t i) {
    int depth = 0;
    for (; i < tokens.size(); ++i) {
        const std::string& t = tokens[i].text;
        if (t == "(" || t == "[") ++depth;
        else if ((t == ")" || t == "]") && depth > 0) --depth;
        else if (depth == 0 && (t == ";" || t == "{" || t == "}")) return t == ";" ? i : tokens.size();
    }
    return tokens.size();
}

// Reads a declaration statement starting at tokens[start]: appends what zeroes its arrays
// and structs that get no value. Returns where to go on reading.
static size_t read_declaration(const std::vector<Token>& tokens,
                               size_t start, const Structs& structs,
                               const std::map<std::string, std::string>& macros,
                               std::vector<LocalZeroing>* zeroings,
                               std::vector<LocalName>* unzeroed) {
    size_t i = start;
    while (i < tokens.size() && is_precision(tokens[i].text)) ++i;
    if (i + 1 >= tokens.size() || !is_identifier_start(tokens[i].text[0]) ||
        is_statement_keyword(tokens[i].text))
        return start + 1;
    const std::string type = resolved_type(tokens[i].text, macros);
    const bool aggregate_type = structs.count(type) > 0;
    // A name of no type known here: a declaration all the same when a name follows it.
    const bool known_type = aggregate_type || !zero_of(type).empty();
    ++i;
    std::vector<std::string> type_sizes;
    const bool type_sized = read_sizes(tokens, &i, &type_sizes);
    if (i >= tokens.size() || !is_identifier_start(tokens[i].text[0])) return start + 1;
    if (!known_type && (i + 1 >= tokens.size() || (tokens[i + 1].text != ";" &&
                                                   tokens[i + 1].text != "," &&
                                                   tokens[i + 1].text != "[")))
        return start + 1;
    const size_t end = statement_end(tokens, i);
    if (end >= tokens.size()) return start + 1;
    LocalZeroing zeroing{tokens[end].end, "", {}};
    while (i < end) {
        const Token& name = tokens[i];
        if (!is_identifier_start(name.text[0])) break;
        ++i;
        std::vector<std::string> sizes = type_sizes;
        const bool sized = read_sizes(tokens, &i, &sizes) && type_sized;
        const bool initialised = i < end && tokens[i].text == "=";
        if (initialised) {
            // Its value runs to the next comma outside brackets.
            int depth = 0;
            for (; i < end; ++i) {
                const std::string& t = tokens[i].text;
                if (t == "(" || t == "[") ++depth;
                else if ((t == ")" || t == "]") && depth > 0) --depth;
                else if (t == "," && depth == 0) break;
            }
        }
        if (!initialised && (aggregate_type || !sizes.empty() || !known_type)) {
            std::string statements;
            if (known_type && sized && zero_statements(name.text, type, sizes, 0, structs, 0, &statements)) {
                zeroing.text += statements;
                zeroing.locals.push_back(LocalName{name.text, name.begin});
            } else {
                unzeroed->push_back(LocalName{name.text, name.begin});
            }
        }
        if (i < end && tokens[i].text == ",") ++i;
        else break;
    }
    if (!zeroing.text.empty()) zeroings->push_back(zeroing);
    return end + 1;
}

std::vector<LocalZeroing> zero_local_aggregates(const std::string& code,
                                                const std::map<std::string, std::string>& macros,
                                                std::vector<LocalName>* unzeroed) {
    std::set<std::string> expanding;
    long long budget = kMaxMacroTokens;
    const std::vector<Token> tokens = expanded_tokens(code, macros, &expanding, &budget);
    const Structs structs = structs_of(tokens, macros);
    std::vector<LocalZeroing> zeroings;
    // Per open brace: whether it opens a function's body or a block in one.
    std::vector<bool> in_function;
    int parentheses = 0;
    bool statement_start = false;
    for (size_t i = 0; i < tokens.size();) {
        const std::string& t = tokens[i].text;
        if (statement_start && parentheses == 0 && !in_function.empty() && in_function.back() &&
            is_identifier_start(t[0])) {
            statement_start = false;
            const size_t next = read_declaration(tokens, i, structs, macros, &zeroings, unzeroed);
            if (next != i + 1) {
                i = next;
                statement_start = true;
                continue;
            }
        }
        statement_start = false;
        if (t == "(") {
            ++parentheses;
        } else if (t == ")") {
            if (parentheses > 0) --parentheses;
        } else if (t == "{") {
            // A struct's fields are no statements, wherever it is declared.
            const bool fields = (i > 0 && tokens[i - 1].text == "struct") ||
                                (i > 1 && tokens[i - 2].text == "struct");
            const bool body = in_function.empty() && i > 0 && tokens[i - 1].text == ")";
            in_function.push_back(!fields && (body || (!in_function.empty() && in_function.back())));
            statement_start = true;
        } else if (t == "}") {
            if (!in_function.empty()) in_function.pop_back();
            statement_start = true;
        } else if (t == ";" || (t == ":" && parentheses == 0)) {
            statement_start = true;
        }
        ++i;
    }
    return zeroings;
}
