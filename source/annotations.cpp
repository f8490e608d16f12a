// Reading annotations by text, line by line, with comments blanked so that an annotation in a
// comment counts for nothing.
#include "source/annotations.h"

#include "source/source_files.h"
#include "source/source_text.h"
#include "source/uniform_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

// A number as GLSL or the tools write it ("1", "-2.3", "0.5f"); false when it is none.
bool read_number(std::string text, float* value) {
    text = trimmed(text);
    // One trailing f or F is dropped before parsing, so "0.5f" reaches parse_decimal as "0.5".
    // What remains has to parse, and *value is left alone when it does not.
    if (!text.empty() && (text.back() == 'f' || text.back() == 'F')) text.pop_back();
    double number = 0;
    if (!parse_decimal(text, &number)) return false;
    *value = static_cast<float>(number);
    return true;
}

// The items of a list at its top level: "a,(b,c),d" -> "a", "(b,c)", "d".
std::vector<std::string> items_of(const std::string& list) {
    // The list starts with one empty item, so an empty text gives one empty item rather than none,
    // and "a," gives two. Callers that count items rely on this.
    std::vector<std::string> items(1);
    int depth = 0;
    for (char c : list) {
        // Parentheses raise and lower the depth but stay in the item's text, so that numbers_of
        // can still recognise a tuple. A comma splits only at depth 0.
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ',' && depth == 0) items.emplace_back();
        else items.back() += c;
    }
    return items;
}

// An item as numbers: a scalar, "(x,y,z)" or "vec3(x,y,z)"; false when it is none.
bool numbers_of(const std::string& item, std::vector<float>* numbers) {
    std::string text = trimmed(item);
    const size_t open = text.find('(');
    // Whatever stands before the parenthesis is dropped without a look, which is how "vec3(1,2,3)"
    // and "color3(1,2,3)" both read. For "vec3(1,2,3)" open is 4 and the size 11, so 5 characters
    // from index 5 are kept: "1,2,3".
    if (open != std::string::npos) {
        if (text.back() != ')') return false;
        text = text.substr(open + 1, text.size() - open - 2);
    }
    numbers->clear();
    for (const std::string& part : items_of(text)) {
        float value = 0;
        if (!read_number(part, &value)) return false;
        numbers->push_back(value);
    }
    // The upper limit matters to set_default, which copies the numbers without checking their
    // count. The lower one matters to set_range, which dereferences the smallest and largest
    // element. On false the list may hold the numbers read before the bad one.
    return !numbers->empty() && numbers->size() <= 16;
}

// Stores the default and how many components it has. The caller must pass no more numbers than
// annotation->value holds.
void set_default(const std::vector<float>& numbers, Annotation* annotation) {
    annotation->has_default = true;
    annotation->value_count = static_cast<int>(numbers.size());
    std::copy(numbers.begin(), numbers.end(), annotation->value);
}

// The range of a slider from its smallest and largest items.
void set_range(const std::vector<float>& low, const std::vector<float>& high, Annotation* annotation) {
    annotation->has_range = true;
    // Tuples collapse to one range shared by all components: minimum (0,0,0) with maximum (2,3,4)
    // gives 0 to 4. Both lists must be non-empty.
    annotation->low = *std::min_element(low.begin(), low.end());
    annotation->high = *std::max_element(high.begin(), high.end());
}

// Blanks text[from, to) but its line ends.
void blank(std::string* text, size_t from, size_t to) {
    // The text keeps its length and its line ends, so offsets taken from the source stay valid in
    // the blanked text and later lines keep their numbers.
    for (size_t i = from; i < to && i < text->size(); ++i)
        if ((*text)[i] != '\n' && (*text)[i] != '\r') (*text)[i] = ' ';
}

// Reads "KIND[ITEMS]" of Fragmentarium after a declaration. False when items do not fit the
// kind (a warning then says so).
bool read_bracketed(const std::string& kind, const std::string& inside, Annotation* annotation,
                    std::string* problem) {
    const std::vector<std::string> items = items_of(inside);
    std::vector<std::vector<float>> numbers(items.size());
    if (kind == "checkbox") {
        const std::string word = trimmed(inside);
        if (word != "true" && word != "false") {
            *problem = "checkbox[] takes true or false";
            return false;
        }
        set_default({word == "true" ? 1.0f : 0.0f}, annotation);
        return true;
    }
    for (size_t i = 0; i < items.size(); ++i)
        if (!numbers_of(items[i], &numbers[i])) {
            *problem = "'" + trimmed(items[i]) + "' is not a number or a (x,y,z) tuple";
            return false;
        }
    if (kind == "slider") {
        if (items.size() != 3) {
            *problem = "slider[] takes minimum, default and maximum";
            return false;
        }
        // Fragmentarium writes a range of one point (its 3D camera's Up as
        // "slider[(0,0,0),(0,1,0),(0,0,0)]") for a value with no range.
        if (numbers[0] != numbers[2]) set_range(numbers[0], numbers[2], annotation);
        set_default(numbers[1], annotation);
    } else if (kind == "color") {
        std::vector<float> colour;
        for (const std::vector<float>& item : numbers) colour.insert(colour.end(), item.begin(), item.end());
        if (colour.size() == 6 && items.size() == 6) {
            // minimum, default and maximum of the strength, then the colour: the vec4 holds
            // the colour and the strength.
            set_default({colour[3], colour[4], colour[5], colour[1]}, annotation);
            annotation->has_range = true;
            annotation->low = colour[0];
            annotation->high = colour[2];
            annotation->colour = true;
            annotation->strength = true;
            return true;
        }
        if (colour.size() < 3 || colour.size() > 4) {
            *problem = "color[] takes red, green and blue, or a strength's minimum, default and "
                       "maximum and then red, green and blue";
            return false;
        }
        set_default(colour, annotation);
        annotation->colour = true;
    } else {  // direction
        if (items.size() != 1) {
            *problem = "direction[] takes one (x,y,z)";
            return false;
        }
        set_default(numbers[0], annotation);
        annotation->has_range = true;
        annotation->low = -1.0f;
        annotation->high = 1.0f;
    }
    return true;
}

// Checks an annotation's range against itself and its default.
void check_range(const Annotation& annotation, const std::string& where,
                 std::vector<std::string>* warnings) {
    if (!annotation.has_range) return;
    // This returns at once because a default cannot lie inside an inverted range, so the check
    // below would add a second warning for the same mistake. Warnings do not reject the
    // annotation: the caller still keeps it.
    if (annotation.low > annotation.high) {
        warnings->push_back(where + "warning: '" + annotation.name +
                            "': the minimum is above the maximum");
        return;
    }
    // A colour's strength alone is in the range.
    for (int i = annotation.strength ? 3 : 0; i < annotation.value_count; ++i)
        if (annotation.value[i] < annotation.low || annotation.value[i] > annotation.high) {
            warnings->push_back(where + "warning: '" + annotation.name +
                                "': the default is outside the range");
            return;
        }
}

// The name a "uniform ... NAME;" declaration ending at semicolon declares ("" for none).
std::string declared_name(const std::string& line, size_t semicolon) {
    const size_t at = line.find("uniform");
    // Only blanks may stand before "uniform", so a declaration that starts with another qualifier
    // gives "".
    if (at == std::string::npos || at > semicolon || trimmed(line.substr(0, at)) != "") return "";
    size_t end = semicolon;
    // The name is found from its right end: the cut is made at the semicolon, the "=" or the "[",
    // whichever comes first, and the scan then goes back over one identifier. "uniform vec3 c =
    // vec3(1);" is cut at the "=" and gives "c".
    const size_t equals = line.find('=', at);
    if (equals != std::string::npos && equals < semicolon) end = equals;
    // An array's size ("w[3]") follows its name.
    const size_t bracket = line.find('[', at);
    if (bracket != std::string::npos && bracket < end) end = bracket;
    while (end > at && !is_identifier_char(line[end - 1])) --end;
    size_t start = end;
    while (start > at && is_identifier_char(line[start - 1])) --start;
    return line.substr(start, end - start);
}

// The two quoted texts of a "#replace" line's rest ("a" "b"); false when it holds no such.
bool two_quoted(const std::string& rest, std::string* from, std::string* to) {
    std::string* texts[2] = {from, to};
    size_t at = 0;
    for (std::string* text : texts) {
        const size_t open = rest.find('"', at);
        const size_t close = open == std::string::npos ? open : rest.find('"', open + 1);
        if (close == std::string::npos || trimmed(rest.substr(at, open - at)) != "") return false;
        *text = rest.substr(open + 1, close - open - 1);
        at = close + 1;
    }
    return trimmed(rest.substr(at)).empty();
}

// Replaces every from in line by to; false (and the line as far as it got) when the line
// would pass kMaxSourceBytes: rules that each double a text would otherwise grow it without end.
bool replace_all(std::string* line, const std::string& from, const std::string& to) {
    std::string result;
    size_t at = 0;
    for (size_t found = line->find(from); found != std::string::npos; found = line->find(from, at)) {
        result.append(*line, at, found - at);
        result += to;
        at = found + from.size();
        if (result.size() > kMaxSourceBytes) return false;
    }
    result.append(*line, at, std::string::npos);
    line->swap(result);
    return true;
}

// Fragmentarium's "#replace "FROM" "TO"" lines: each has FROM replaced by TO, as text, in
// every line after it (comments too, as its host does), and is itself blanked. Every line
// keeps its place; only the replaced lines change their length.
std::string with_replacements(const std::string& source, const std::string& file,
                              std::vector<std::string>* warnings) {
    if (source.find("replace") == std::string::npos) return source;
    const std::string code = without_comments(source);
    const std::vector<size_t> starts = line_starts(source);
    std::vector<std::pair<std::string, std::string>> rules;
    std::string out;
    bool too_long = false;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t start = starts[i];
        size_t end = start;
        while (end < source.size() && !line_end_length(source, end)) ++end;
        const size_t next = i + 1 < starts.size() ? starts[i + 1] : source.size();
        std::string name;
        size_t at = 0;
        std::string line = source.substr(start, end - start);
        if (directive_at(code, start, &name, &at) && name == "replace") {
            std::string from, to;
            if (two_quoted(source.substr(at, end - at), &from, &to) && !from.empty())
                rules.emplace_back(from, to);
            else
                warnings->push_back(file + ":" + std::to_string(i + 1) + ":" +
                                    std::to_string(code.find('#', start) - start + 1) +
                                    ": warning: #replace takes two texts in quotes: \"FROM\" \"TO\"");
            line.assign(line.size(), ' ');
        } else {
            for (size_t r = 0; r < rules.size() && !too_long; ++r)
                too_long = !replace_all(&line, rules[r].first, rules[r].second);
        }
        if (too_long || out.size() + line.size() > kMaxSourceBytes) {
            warnings->push_back(file + ":" + std::to_string(i + 1) +
                                ": warning: #replace would make the source pass " +
                                std::to_string(kMaxSourceBytes >> 20) + " MB: the lines from here on are as written");
            out.append(source, start, std::string::npos);
            return out;
        }
        out += line;
        out.append(source, end, next - end);
    }
    return out;
}

// Keeps the positions of annotations and warnings within the lines as source has them: a line
// that "#replace" lengthened may have had its annotation past the line's written end.
void keep_within_lines(const std::string& source, const std::string& file, AnnotatedText* read) {
    const std::vector<size_t> starts = line_starts(source);
    auto last_column = [&](long line) {
        size_t end = starts[static_cast<size_t>(line) - 1];
        while (end < source.size() && !line_end_length(source, end)) ++end;
        return static_cast<long>(end - starts[static_cast<size_t>(line) - 1]) + 1;
    };
    for (Annotation& annotation : read->annotations)
        if (annotation.line >= 1 && static_cast<size_t>(annotation.line) <= starts.size())
            annotation.column = static_cast<int>(std::min<long>(annotation.column, last_column(annotation.line)));
    for (std::string& warning : read->warnings) {
        // "FILE:LINE:COLUMN: ..."
        if (warning.compare(0, file.size() + 1, file + ":") != 0) continue;
        char* after = nullptr;
        const long line = strtol(warning.c_str() + file.size() + 1, &after, 10);
        if (*after != ':' || line < 1 || static_cast<size_t>(line) > starts.size()) continue;
        char* column_end = nullptr;
        const long column = strtol(after + 1, &column_end, 10);
        if (*column_end != ':' || column_end == after + 1) continue;
        const size_t from = static_cast<size_t>(after + 1 - warning.c_str());
        const size_t to = static_cast<size_t>(column_end - warning.c_str());
        warning.replace(from, to - from, std::to_string(std::min(column, last_column(line))));
    }
}

// The message a file marked "#donotrun" gives when it is run: it is only to be included.
const char kIncludeFileError[] =
    "#error this is an include file (it says donotrun): open a shader that includes it";

}  // namespace

AnnotatedText read_annotations(const std::string& source_in, const std::string& file) {
    AnnotatedText result;
    const std::string source = with_replacements(source_in, file, &result.warnings);
    result.text = source;
    result.changed = source.size() != source_in.size() || source != source_in;
    // Lines replaced by text of another length, put in after the others are read.
    std::vector<std::pair<size_t, size_t>> error_lines;
    const std::string code = without_comments(source);
    const std::vector<size_t> starts = line_starts(source);
    std::string group;
    std::string preset;  // the "#preset" block the line is in
    bool in_preset = false;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t start = starts[i];
        size_t end = start;
        while (end < source.size() && !line_end_length(source, end)) ++end;
        const std::string line = code.substr(start, end - start);
        std::string name;
        size_t at = 0;
        const bool directive = directive_at(code, start, &name, &at);
        // A place on this line, counted from its start (not from the text's: a source of many
        // annotations would take time growing with the square of its length).
        auto where = [&](size_t offset) {
            return file + ":" + std::to_string(i + 1) + ":" + std::to_string(offset - start + 1) + ": ";
        };
        if (in_preset) {
            blank(&result.text, start, end);
            in_preset = !(directive && name == "endpreset");
            Annotation annotation;
            if (in_preset && split_value_line(line, &annotation.name, &annotation.preset_value)) {
                annotation.preset = preset;
                annotation.line = static_cast<int>(i) + 1;
                annotation.column = 1;
                result.annotations.push_back(annotation);
            }
            continue;
        }
        if (directive && (name == "donotrun" || name == "info" || name == "camera" ||
                          name == "TexParameter")) {
            const std::string rest = trimmed(code.substr(at, end - at));
            Annotation annotation;
            annotation.line = static_cast<int>(i) + 1;
            annotation.column = static_cast<int>(code.find('#', start) - start) + 1;
            std::string problem;
            if (name == "donotrun") {
                error_lines.emplace_back(start, end);
            } else if (name == "info") {
                annotation.info = rest;
            } else if (name == "camera") {
                annotation.camera = rest;
                if (rest != "2D" && rest != "3D") problem = "#camera takes 2D or 3D";
            } else {
                // "#TexParameter SAMPLER PARAMETER VALUE"
                std::vector<std::string> words;
                for (size_t c = 0; c < rest.size();) {
                    while (c < rest.size() && isspace(static_cast<unsigned char>(rest[c]))) ++c;
                    const size_t from = c;
                    while (c < rest.size() && !isspace(static_cast<unsigned char>(rest[c]))) ++c;
                    if (c > from) words.push_back(rest.substr(from, c - from));
                }
                if (words.size() == 3) {
                    annotation.name = words[0];
                    annotation.texture_parameter = words[1];
                    annotation.texture_value = words[2];
                } else {
                    problem = "#TexParameter takes a sampler, a parameter and a value";
                }
            }
            if (!problem.empty())
                result.warnings.push_back(where(code.find('#', start)) + "warning: " + problem);
            else if (name != "donotrun")
                result.annotations.push_back(annotation);
            blank(&result.text, start, end);
            result.changed = true;
            continue;
        }
        if (directive && (name == "group" || name == "preset")) {
            if (name == "group") group = trimmed(code.substr(at, end - at));
            in_preset = name == "preset";
            if (in_preset) preset = trimmed(code.substr(at, end - at));
            blank(&result.text, start, end);
            result.changed = true;
            continue;
        }
        if (directive && name == "iUniform") {
            // "#iUniform TYPE NAME = VALUE [in { MIN, MAX }] [step S]": a declaration too.
            const std::string rest = code.substr(at, end - at);
            size_t cursor = 0;
            auto word = [&]() {
                while (cursor < rest.size() && isspace(static_cast<unsigned char>(rest[cursor]))) ++cursor;
                const size_t from = cursor;
                while (cursor < rest.size() && is_identifier_char(rest[cursor])) ++cursor;
                return rest.substr(from, cursor - from);
            };
            std::string type = word();
            Annotation annotation;
            annotation.name = word();
            annotation.group = group;
            annotation.line = static_cast<int>(i) + 1;
            annotation.column = static_cast<int>(at - start) + 1;
            if (type == "color3" || type == "color4") {
                annotation.colour = true;
                type = type == "color3" ? "vec3" : "vec4";
            }
            const size_t equals = rest.find('=', cursor);
            const size_t in = rest.find(" in", cursor);
            const size_t value_end = in != std::string::npos ? in : rest.find(" step", cursor);
            std::vector<float> numbers;
            bool readable = !type.empty() && !annotation.name.empty();
            if (readable && equals != std::string::npos) {
                std::string value = rest.substr(equals + 1, value_end == std::string::npos
                                                                ? std::string::npos
                                                                : value_end - equals - 1);
                readable = numbers_of(value, &numbers);
                if (readable) set_default(numbers, &annotation);
            }
            if (readable && in != std::string::npos) {
                const size_t open = rest.find('{', in), close = rest.find('}', in);
                std::vector<std::string> bounds;
                if (open != std::string::npos && close != std::string::npos && close > open)
                    bounds = items_of(rest.substr(open + 1, close - open - 1));
                std::vector<float> low, high;
                readable = bounds.size() == 2 && numbers_of(bounds[0], &low) && numbers_of(bounds[1], &high);
                if (readable) set_range(low, high, &annotation);
            }
            // The line becomes the declaration, in the same place.
            std::string declaration = "uniform " + type + " " + annotation.name + ";";
            if (!readable) {
                result.warnings.push_back(where(start) + "warning: cannot read this #iUniform line");
                declaration = "";
            }
            blank(&result.text, start, end);
            result.text.replace(start, std::min(declaration.size(), end - start), declaration,
                                0, std::min(declaration.size(), end - start));
            result.changed = true;
            if (readable) {
                check_range(annotation, where(start), &result.warnings);
                result.annotations.push_back(annotation);
            }
            continue;
        }
        // "uniform TYPE NAME; KIND[...] [Locked]" of Fragmentarium.
        const size_t semicolon = line.find(';');
        if (semicolon == std::string::npos) continue;
        const std::string declared = declared_name(line, semicolon);
        if (declared.empty()) continue;
        // A uniform with no annotation that can be used is still in its group.
        auto group_only = [&]() {
            if (group.empty()) return;
            Annotation annotation;
            annotation.name = declared;
            annotation.group = group;
            annotation.line = static_cast<int>(i) + 1;
            annotation.column = 1;
            result.annotations.push_back(annotation);
        };
        const std::string after = trimmed(line.substr(semicolon + 1));
        const size_t bracket = after.find('[');
        const std::string kind = bracket == std::string::npos ? "" : trimmed(after.substr(0, bracket));
        if (kind != "slider" && kind != "color" && kind != "checkbox" && kind != "direction" &&
            kind != "file") {
            group_only();
            continue;
        }
        const size_t kind_at = start + semicolon + 1 + line.substr(semicolon + 1).find(kind);
        const size_t close = after.find(']', bracket);
        Annotation annotation;
        annotation.name = declared;
        annotation.group = group;
        annotation.line = static_cast<int>(i) + 1;
        annotation.column = static_cast<int>(kind_at - start) + 1;
        std::string problem = "no closing ]";
        bool readable = false;
        if (kind == "file" && close != std::string::npos) {
            // A picture the sampler reads, found beside the file or in the include folders.
            annotation.picture = trimmed(after.substr(bracket + 1, close - bracket - 1));
            annotation.picture_from = file;
            readable = !annotation.picture.empty();
            problem = "file[] takes the name of a picture";
        } else if (close != std::string::npos) {
            readable = read_bracketed(kind, after.substr(bracket + 1, close - bracket - 1), &annotation,
                                      &problem);
        }
        blank(&result.text, start + semicolon + 1, end);
        result.changed = true;
        if (!readable) {
            result.warnings.push_back(where(kind_at) + "warning: cannot read " + kind + "[]: " + problem);
            group_only();
            continue;
        }
        // A control the author gave is the shader's own, even under a name the workbench's
        // parameters have ("uniform float step; slider[...]").
        annotation.host_input = kind != "file";
        check_range(annotation, where(kind_at), &result.warnings);
        result.annotations.push_back(annotation);
    }
    for (auto line = error_lines.rbegin(); line != error_lines.rend(); ++line)
        result.text.replace(line->first, line->second - line->first, kIncludeFileError);
    if (source.size() != source_in.size() || source != source_in) keep_within_lines(source_in, file, &result);
    return result;
}
