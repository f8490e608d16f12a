// Conditional blocks as the preprocessor takes them. An expression is read into tokens, its
// macros replaced by their bodies, and evaluated by precedence; a value that cannot be had
// stays unknown through every operator but those whose result does not depend on it
// ("0 && x", "1 || x").
#include "source/preprocessor_conditions.h"

#include "source/source_text.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace {

// A token of an expression: a number (known or not), a name, or an operator.
struct Token {
    // The default kind is op, so the tokenizer sets only the text for an operator; value counts
    // only for a number whose known is true.
    enum Kind { number, name, op } kind = op;
    std::string text;
    bool known = true;
    long long value = 0;
};

// A default Value{} is the unknown result, which every step below returns when it cannot decide.
struct Value {
    bool known = false;
    long long number = 0;
};

Value known_value(long long number) { return Value{true, number}; }

// Longest operators first, so "<=" is never read as "<".
const char* const kOperators[] = {"&&", "||", "==", "!=", "<=", ">=", "<<", ">>", "(", ")", "!",
                                  "~",  "-",  "+",  "*",  "/",  "%",  "<",  ">",  "&", "^", "|"};

// The tokens of text; false for a character no expression holds.
bool tokenize(const std::string& text, std::vector<Token>* tokens) {
    size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        // A backslash counts as blank, so a condition continued over several lines reads as one
        // expression.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\\') {
            ++at;
        } else if (isdigit(static_cast<unsigned char>(c))) {
            // Letters are taken along with the digits, so "0x1F" is one token and "12abc" becomes
            // one unreadable number instead of a number followed by a name.
            size_t end = at;
            while (end < text.size() && (isalnum(static_cast<unsigned char>(text[end])))) ++end;
            std::string digits = text.substr(at, end - at);
            while (!digits.empty() && (digits.back() == 'u' || digits.back() == 'U')) digits.pop_back();
            char* stop = nullptr;
            Token token;
            token.kind = Token::number;
            // Base 0 reads the prefixes as GLSL does: "0x10" is 16 and "010" is 8. In "08" the
            // reading stops at the 8, so the token is kept but marked unknown.
            token.value = strtoll(digits.c_str(), &stop, 0);
            token.known = stop && *stop == '\0';
            tokens->push_back(token);
            at = end;
        } else if (is_identifier_start(c)) {
            size_t end = at;
            while (end < text.size() && is_identifier_char(text[end])) ++end;
            Token token;
            token.kind = Token::name;
            token.text = text.substr(at, end - at);
            tokens->push_back(token);
            at = end;
        } else {
            bool found = false;
            for (const char* op : kOperators) {
                const std::string symbol(op);
                if (text.compare(at, symbol.size(), symbol) != 0) continue;
                Token token;
                token.text = symbol;
                tokens->push_back(token);
                at += symbol.size();
                found = true;
                break;
            }
            if (!found) return false;
        }
    }
    return true;
}

// Whether the name is one the driver or the workbench may define: its state is not known
// from the text.
bool defined_outside(const std::string& name) {
    static const char* const kWorkbench[] = {"HW_PERFORMANCE", "mediump", "lowp", "gl_FragColor",
                                             "texture2D", "PASSINDEX", "isf_FragNormCoord",
                                             "vv_FragNormCoord"};
    for (const char* known : kWorkbench)
        if (name == known) return true;
    return name.compare(0, 3, "GL_") == 0 || name.compare(0, 2, "__") == 0;
}

// What the text did to a name comes before the guess about outside names: after "#undef GL_ES" the
// entry says no, while a GL_ name never mentioned gives maybe.
Certainty defined_state(const ConditionState& state, const std::string& name) {
    const auto found = state.macros.find(name);
    if (found != state.macros.end()) return found->second.defined;
    return defined_outside(name) ? Certainty::maybe : Certainty::no;
}

// Replaces "defined NAME" and "defined(NAME)" by their values and macros by their bodies.
// A name left (undefined, function-like) becomes an unknown number.
bool expand(const ConditionState& state, const std::vector<Token>& in, int depth,
            std::vector<Token>* out) {
    // Ends the expansion of a macro that names itself, directly or through others ("#define A A");
    // the condition then comes out as maybe.
    if (depth > 32) return false;
    for (size_t i = 0; i < in.size(); ++i) {
        const Token& token = in[i];
        if (token.kind != Token::name) {
            out->push_back(token);
            continue;
        }
        Token number;
        number.kind = Token::number;
        // Handled before the macro lookup, because the operand of "defined" must be the name
        // itself and not its body.
        if (token.text == "defined") {
            size_t at = i + 1;
            const bool parenthesized = at < in.size() && in[at].kind == Token::op && in[at].text == "(";
            if (parenthesized) ++at;
            if (at >= in.size() || in[at].kind != Token::name) return false;
            const Certainty defined = defined_state(state, in[at].text);
            if (parenthesized) {
                ++at;
                if (at >= in.size() || in[at].text != ")") return false;
            }
            number.known = defined != Certainty::maybe;
            number.value = defined == Certainty::yes ? 1 : 0;
            out->push_back(number);
            // Leaves i on the last token used, the name or the closing parenthesis; the loop's own
            // step moves past it.
            i = at;
            continue;
        }
        const auto found = state.macros.find(token.text);
        if (found != state.macros.end() && found->second.defined == Certainty::yes &&
            !found->second.function_like) {
            // The body goes in as bare tokens with no parentheses around it, as the preprocessor
            // does: with "#define N 1 + 1", "N * 2" is 1 + 1 * 2, which is 3 and not 4. An empty
            // body makes the whole expression undecided.
            std::vector<Token> body;
            if (!tokenize(found->second.body, &body) || body.empty()) return false;
            if (!expand(state, body, depth + 1, out)) return false;
            continue;
        }
        number.known = false;
        out->push_back(number);
    }
    return true;
}

// Precedence climbing over the expanded tokens.
struct Reader {
    // Held by reference, so the token list has to outlive the reader.
    const std::vector<Token>& tokens;
    size_t at = 0;
    bool failed = false;
    // Counts the primary() calls now open, so long runs of "(" or "!" end as a failure instead of
    // exhausting the stack.
    int depth = 0;

    bool at_op(const char* op) const {
        return at < tokens.size() && tokens[at].kind == Token::op && tokens[at].text == op;
    }

    // Reads one operand: a number, a parenthesized expression, or a unary operator with its
    // operand. Running out of tokens or meeting a misplaced operator sets failed, which stops the
    // loops in binary() and voids the whole result.
    Value primary() {
        if (++depth > 200 || at >= tokens.size()) {
            failed = true;
            return Value{};
        }
        const Token& token = tokens[at++];
        Value value;
        if (token.kind == Token::number) {
            value = token.known ? known_value(token.value) : Value{};
        } else if (token.text == "(") {
            value = binary(0);
            if (!at_op(")")) failed = true;
            else ++at;
        } else if (token.text == "!" || token.text == "-" || token.text == "+" || token.text == "~") {
            // The operand is a primary and not a full expression, so unary operators bind tighter
            // than binary ones: "!0 == 1" is (!0) == 1.
            const Value operand = primary();
            // -LLONG_MIN overflows: not known, as the driver's arithmetic may differ there.
            if (operand.known && !(token.text == "-" && operand.number == LLONG_MIN)) {
                const long long v = operand.number;
                value = known_value(token.text == "!" ? !v : token.text == "-" ? -v
                                                           : token.text == "~" ? ~v : v);
            }
        } else {
            failed = true;
        }
        --depth;
        return value;
    }

    // A higher level binds tighter. 0 marks what is not a binary operator, such as ")", and makes
    // binary() stop there and leave the token to its caller.
    static int precedence(const std::string& op) {
        if (op == "||") return 1;
        if (op == "&&") return 2;
        if (op == "|") return 3;
        if (op == "^") return 4;
        if (op == "&") return 5;
        if (op == "==" || op == "!=") return 6;
        if (op == "<" || op == ">" || op == "<=" || op == ">=") return 7;
        if (op == "<<" || op == ">>") return 8;
        if (op == "+" || op == "-") return 9;
        if (op == "*" || op == "/" || op == "%") return 10;
        return 0;
    }

    static Value apply(const std::string& op, Value a, Value b) {
        // The operators whose result one side decides.
        if (op == "&&") {
            if ((a.known && !a.number) || (b.known && !b.number)) return known_value(0);
            // A known zero on either side has already returned, so two known sides here are both
            // non-zero.
            return a.known && b.known ? known_value(1) : Value{};
        }
        if (op == "||") {
            if ((a.known && a.number) || (b.known && b.number)) return known_value(1);
            return a.known && b.known ? known_value(0) : Value{};
        }
        if (!a.known || !b.known) return Value{};
        const long long x = a.number, y = b.number;
        // Also keeps the division below from running with a zero divisor, which is undefined in
        // C++.
        if ((op == "/" || op == "%") && y == 0) return Value{};
        if (op == "|") return known_value(x | y);
        if (op == "^") return known_value(x ^ y);
        if (op == "&") return known_value(x & y);
        if (op == "==") return known_value(x == y);
        if (op == "!=") return known_value(x != y);
        if (op == "<") return known_value(x < y);
        if (op == ">") return known_value(x > y);
        if (op == "<=") return known_value(x <= y);
        if (op == ">=") return known_value(x >= y);
        // A result beyond 64 bits is not known: the driver's arithmetic may differ there.
        long long result = 0;
        if (op == "<<" || op == ">>") {
            // 1LL << 63 would not fit a signed 64-bit number, so 62 is the largest count worked
            // out.
            if (y < 0 || y > 62) return Value{};
            if (op == ">>") return known_value(x >> y);
            // Multiplies by a power of two instead of shifting, so that a negative x is well
            // defined and overflow is noticed: 3 << 2 is 3 * 4 = 12.
            return __builtin_mul_overflow(x, 1LL << y, &result) ? Value{} : known_value(result);
        }
        if (op == "+") return __builtin_add_overflow(x, y, &result) ? Value{} : known_value(result);
        if (op == "-") return __builtin_sub_overflow(x, y, &result) ? Value{} : known_value(result);
        if (op == "*") return __builtin_mul_overflow(x, y, &result) ? Value{} : known_value(result);
        // The one quotient that does not fit 64 bits; the remainder is computed by the same
        // division, so it is held back too.
        if (x == LLONG_MIN && y == -1) return Value{};
        if (op == "/") return known_value(x / y);
        return known_value(x % y);
    }

    // Takes only operators that bind tighter than lowest. In "1 + 2 * 3" the right side of "+" is
    // read with lowest 9, takes "*" (10) and gives 6, so the sum is 7. In "8 - 4 - 2" the second
    // "-" (9) is not above 9, so the right side is just 4 and the result is (8 - 4) - 2 = 2.
    Value binary(int lowest) {
        Value left = primary();
        while (!failed && at < tokens.size() && tokens[at].kind == Token::op) {
            const std::string op = tokens[at].text;
            const int level = precedence(op);
            if (level == 0 || level <= lowest) break;
            ++at;
            // The right side is read even when the left one decides the result, so the tokens are
            // consumed and a syntax error there still counts.
            const Value right = binary(level);
            left = apply(op, left, right);
        }
        return left;
    }
};

Certainty certainty_of(const Value& value) {
    if (!value.known) return Certainty::maybe;
    return value.number ? Certainty::yes : Certainty::no;
}

// Gives "" when the first character after the blanks cannot be part of an identifier.
std::string first_word(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    size_t end = at;
    while (end < text.size() && is_identifier_char(text[end])) ++end;
    return text.substr(at, end - at);
}

// Whether the lines at this point are skipped, taken, or not known.
Certainty region(const ConditionState& state) {
    // One surely skipped group settles it, whatever the others say; otherwise a single undecided
    // group makes the whole region undecided. With no group open the lines are taken.
    Certainty result = Certainty::yes;
    for (const ConditionalGroup& group : state.groups) {
        if (group.branch == Certainty::no) return Certainty::no;
        if (group.branch == Certainty::maybe) result = Certainty::maybe;
    }
    return result;
}

}  // namespace

Certainty condition_value(const ConditionState& state, const std::string& expression) {
    std::vector<Token> tokens, expanded;
    if (!tokenize(expression, &tokens) || tokens.empty() || !expand(state, tokens, 0, &expanded))
        return Certainty::maybe;
    Reader reader{expanded};
    const Value value = reader.binary(0);
    // Tokens left over, as in "1 2" or "1 )", mean the text was no single expression, so the value
    // read so far is not used.
    if (reader.failed || reader.at != expanded.size()) return Certainty::maybe;
    return certainty_of(value);
}

bool surely_skipped(const ConditionState& state) { return region(state) == Certainty::no; }

void follow_directive(ConditionState* state, const std::string& name, const std::string& rest) {
    // Taken before the directive changes the groups, so it describes the lines around the
    // directive.
    const Certainty here = region(*state);
    if (name == "if" || name == "ifdef" || name == "ifndef") {
        ConditionalGroup group;
        if (here == Certainty::no) {
            // The group is pushed even in a skipped block, so that its "#endif" closes it and not
            // the group outside. Its condition is not evaluated.
            group.inside_skipped = true;
            group.branch = Certainty::no;
        } else if (name == "if") {
            group.branch = condition_value(*state, rest);
        } else {
            const std::string word = first_word(rest);
            Certainty defined = word.empty() ? Certainty::maybe : defined_state(*state, word);
            // Only a decided answer is turned round; maybe stays maybe.
            if (name == "ifndef" && defined != Certainty::maybe)
                defined = defined == Certainty::yes ? Certainty::no : Certainty::yes;
            group.branch = defined;
        }
        group.taken = group.branch;
        state->groups.push_back(group);
        return;
    }
    if (name == "elif" || name == "else") {
        if (state->groups.empty()) return;
        ConditionalGroup& group = state->groups.back();
        if (group.inside_skipped) return;
        Certainty branch = Certainty::no;
        // Once a branch is surely taken, later ones are skipped without evaluating their
        // conditions.
        if (group.taken != Certainty::yes) {
            // Whether this branch is taken, given whether an earlier one was.
            const Certainty test = name == "else" ? Certainty::yes : condition_value(*state, rest);
            // If an earlier branch may have been taken, even a true test gives only maybe: after
            // an undecided "#if", both "#elif 1" and "#else" are maybe.
            if (group.taken == Certainty::no) branch = test;
            else branch = test == Certainty::no ? Certainty::no : Certainty::maybe;
        }
        group.branch = branch;
        // A branch that is no leaves taken as it was, so "#if 0", "#elif 0", "#else" ends with the
        // last one taken.
        if (branch == Certainty::yes) group.taken = Certainty::yes;
        else if (branch == Certainty::maybe) group.taken = Certainty::maybe;
        return;
    }
    if (name == "endif") {
        if (!state->groups.empty()) state->groups.pop_back();
        return;
    }
    if (name != "define" && name != "undef") return;
    // Definitions in a skipped block must not change the macros that later conditions see.
    if (here == Certainty::no) return;
    const std::string word = first_word(rest);
    if (word.empty()) return;
    // Creates the entry for "#undef" as well; that entry is what makes an outside name count as
    // undefined from here on.
    MacroDefinition& macro = state->macros[word];
    // Whether this line runs is not known, so the name may or may not be defined afterwards, for
    // "#define" and "#undef" alike. The old body is dropped, since expand() must not rely on it.
    if (here == Certainty::maybe) {
        macro = MacroDefinition{};
        macro.defined = Certainty::maybe;
        return;
    }
    // Clears the body and flag of an earlier definition; for "#undef" this empty entry, with
    // defined at no, is the final state.
    macro = MacroDefinition{};
    if (name == "undef") return;
    macro.defined = Certainty::yes;
    size_t after = rest.find(word) + word.size();
    // Only a parenthesis directly after the name makes parameters: "F(x) x" is function-like,
    // while "F (x)" is an object-like macro whose body is "(x)".
    macro.function_like = after < rest.size() && rest[after] == '(';
    macro.body = trimmed(rest.substr(after));
}
