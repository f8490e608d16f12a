// Reading an ISF header with nlohmann-json (asked not to throw; every access checks the type
// first, so nothing it does can) and writing what its host would declare.
#include "source/isf.h"

#include "source/source_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

using Json = nlohmann::json;

// Where the JSON comment's text starts and ends (the "/*" and the "*/"); false when the source
// does not begin with one holding an object.
static bool find_comment(const std::string& text, size_t* open, size_t* close) {
    size_t at = text.find_first_not_of(" \t\r\n\xef\xbb\xbf");
    if (at == std::string::npos || text.compare(at, 2, "/*") != 0) return false;
    const size_t brace = text.find_first_not_of(" \t\r\n", at + 2);
    if (brace == std::string::npos || text[brace] != '{') return false;
    *open = at;
    *close = text.find("*/", at + 2);
    return true;
}

bool is_isf(const std::string& text) {
    size_t open = 0, close = 0;
    return find_comment(text, &open, &close);
}

// What the JSON reader's events need for a header that is no JSON: only where it stopped and
// why. nlohmann-json reports that to an event handler of this shape, not through parse().
struct JsonStop {
    size_t at = 0;
    std::string why;
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(size_t) { return true; }
    bool key(std::string&) { return true; }
    bool end_object() { return true; }
    bool start_array(size_t) { return true; }
    bool end_array() { return true; }
    bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception& error) {
        at = position;
        // "[json.exception.parse_error.101] parse error at line 1, column 9: syntax error ...":
        // what follows the place.
        const std::string what = error.what();
        const size_t column = what.find("column ");
        const size_t colon = column == std::string::npos ? column : what.find(": ", column);
        why = colon == std::string::npos ? "" : what.substr(colon + 2);
        // The reader quotes what it read last, which may be a whole long string.
        if (why.size() > 200) why = why.substr(0, 200) + "...";
        return false;
    }
};

// A message on one line: it goes to the driver as an "#error" line.
static void one_line(std::string* message) {
    for (char& c : *message)
        if (static_cast<unsigned char>(c) < ' ') c = ' ';
}

// Up to four numbers of a value: a number (a bool as 0 or 1) or a list of numbers.
static int numbers_of(const Json& value, float numbers[4]) {
    if (value.is_number()) {
        numbers[0] = value.get<float>();
        return 1;
    }
    if (value.is_boolean()) {
        numbers[0] = value.get<bool>() ? 1.0f : 0.0f;
        return 1;
    }
    int count = 0;
    if (value.is_array())
        for (const Json& item : value)
            if (count < 4 && item.is_number()) numbers[count++] = item.get<float>();
    return count;
}

// A whole number of a value that is a number: its whole part, held to int's range (a header
// may say 1e300).
static int whole_number_of(const Json& value) {
    const double number = value.get<double>();
    if (!(number > INT_MIN)) return INT_MIN;  // NaN too
    if (number >= INT_MAX) return INT_MAX;
    return static_cast<int>(number);
}

static std::string text_of(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// A WIDTH or HEIGHT, given as an expression or a number.
static std::string size_text(const Json& pass, const char* key) {
    const auto found = pass.find(key);
    if (found == pass.end()) return "";
    if (found->is_string()) return found->get<std::string>();
    if (found->is_number()) return found->dump();
    return "";
}

IsfHeader read_isf_header(const std::string& text) {
    IsfHeader header;
    size_t open = 0, close = 0;
    if (!find_comment(text, &open, &close)) return header;
    header.present = true;
    offset_position(text, open, &header.line, &header.column);
    if (close == std::string::npos) {
        header.error = "the ISF header's comment is not closed";
        return header;
    }
    const std::string json = text.substr(open + 2, close - open - 2);
    const Json root = Json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        header.error = "the ISF header is not valid JSON";
        if (root.is_discarded()) {
            // The place the reader stopped at (the character it could not take).
            JsonStop stop;
            Json::sax_parse(json, &stop);
            const size_t at = open + 2 + std::min(stop.at > 0 ? stop.at - 1 : 0, json.size());
            offset_position(text, at, &header.line, &header.column);
            if (!stop.why.empty()) header.error += ": " + stop.why;
        }
        one_line(&header.error);
        return header;
    }
    // Inputs the workbench cannot give fail at their name, rather than as an undeclared name
    // deep in the author's code.
    auto refuse = [&](const std::string& name, const std::string& message) {
        const size_t at = json.find("\"" + name + "\"");
        offset_position(text, open + 2 + (at == std::string::npos ? 0 : at + 1), &header.line,
                        &header.column);
        header.error = message;
        one_line(&header.error);
    };
    // IMPORTED images, as an object of names ({"tex": {"PATH": "t.png"}}) or a list of objects
    // with a NAME: images of their own file, read beside the source. A cube ("TYPE": "cube")
    // names its six faces in a list, +X, -X, +Y, -Y, +Z, -Z, or one file as a cube channel
    // does (a cross, a strip, NAME_1 to NAME_5 beside it).
    std::vector<IsfInput> imported_images;
    const auto imported = root.find("IMPORTED");
    if (imported != root.end() && (imported->is_object() || imported->is_array())) {
        for (auto item = imported->begin(); item != imported->end(); ++item) {
            IsfInput image;
            image.type = "image";
            image.name = imported->is_object() ? item.key() : text_of(*item, "NAME");
            image.path = item->is_object() ? text_of(*item, "PATH") : "";
            if (item->is_object() && text_of(*item, "TYPE") == "cube") {
                image.type = "cube";
                const auto faces = item->find("PATH");
                if (faces != item->end() && faces->is_array()) {
                    for (const Json& face : *faces)
                        if (face.is_string()) image.faces.push_back(face.get<std::string>());
                    if (image.faces.size() != 6 || faces->size() != 6) {
                        refuse(image.name, "IMPORTED cube '" + image.name + "' names " +
                                               std::to_string(faces->size()) + " faces: a cube has six");
                        return header;
                    }
                    image.path = image.faces[0];
                }
            }
            if (image.name.empty() || image.path.empty()) {
                refuse(image.name, "IMPORTED image '" + image.name + "' has no NAME and PATH");
                return header;
            }
            imported_images.push_back(image);
        }
    }
    header.readable = true;
    int channels = 0;
    const auto inputs = root.find("INPUTS");
    if (inputs != root.end() && inputs->is_array()) {
        for (const Json& item : *inputs) {
            if (!item.is_object()) continue;
            IsfInput input;
            input.name = text_of(item, "NAME");
            input.type = text_of(item, "TYPE");
            input.label = text_of(item, "LABEL");
            if (input.name.empty() || input.type.empty()) continue;
            const auto value = item.find("DEFAULT");
            if (value != item.end()) input.has_default = numbers_of(*value, input.value) > 0;
            const auto identity = item.find("IDENTITY");
            if (!input.has_default && identity != item.end())
                input.has_default = numbers_of(*identity, input.value) > 0;
            float low[4] = {0, 0, 0, 0}, high[4] = {1, 1, 1, 1};
            const auto min = item.find("MIN"), max = item.find("MAX");
            if (min != item.end() && max != item.end() && numbers_of(*min, low) > 0 &&
                numbers_of(*max, high) > 0) {
                input.has_range = true;
                input.low = low[0];
                input.high = high[0];
                // A point's range holds both of its axes.
                for (int i = 1; i < 2 && input.type == "point2D"; ++i) {
                    input.low = std::min(input.low, low[i]);
                    input.high = std::max(input.high, high[i]);
                }
            }
            const auto values = item.find("VALUES"), labels = item.find("LABELS");
            if (values != item.end() && values->is_array())
                for (const Json& v : *values)
                    if (v.is_number()) input.values.push_back(whole_number_of(v));
            if (labels != item.end() && labels->is_array())
                for (const Json& l : *labels)
                    input.labels.push_back(l.is_string() ? l.get<std::string>() : l.dump());
            if (input.type == "image" && channels < 4) input.channel = channels++;
            if (input.type == "audio" || input.type == "audioFFT") {
                // MAX asks for a width: so many samples, or bins.
                const bool wave = input.type == "audio";
                input.width = wave ? kIsfWaveformWidth : kIsfSpectrumWidth;
                if (max != item.end() && max->is_number() && max->get<double>() >= 1)
                    input.width = static_cast<int>(std::min<double>(
                        max->get<double>(), wave ? kIsfMaxWaveformWidth : kIsfMaxSpectrumWidth));
            }
            header.inputs.push_back(input);
        }
    }
    // Imported images take the channels after the image inputs'.
    // Past the four channels an image is read by its own name alone.
    for (IsfInput& image : imported_images) {
        if (channels < 4) image.channel = channels++;
        header.inputs.push_back(image);
    }
    header.target_channel_base = channels;
    const auto passes = root.find("PASSES");
    if (passes != root.end() && passes->is_array()) {
        for (const Json& item : *passes) {
            IsfPass pass;
            if (item.is_object()) {
                pass.target = text_of(item, "TARGET");
                const auto persistent = item.find("PERSISTENT");
                pass.persistent = persistent != item.end() &&
                                  ((persistent->is_boolean() && persistent->get<bool>()) ||
                                   (persistent->is_number() && persistent->get<double>() != 0));
                const auto float_texels = item.find("FLOAT");
                pass.float_buffer = float_texels != item.end() &&
                                    ((float_texels->is_boolean() && float_texels->get<bool>()) ||
                                     (float_texels->is_number() && float_texels->get<double>() != 0));
                pass.width = size_text(item, "WIDTH");
                pass.height = size_text(item, "HEIGHT");
            }
            if (!pass.target.empty()) {
                size_t index = 0;
                while (index < header.targets.size() && header.targets[index] != pass.target) ++index;
                if (index == header.targets.size()) header.targets.push_back(pass.target);
                pass.buffer = static_cast<int>(index);
            }
            header.passes.push_back(pass);
        }
    }
    // ISF 1 named its persistent buffers apart: "PERSISTENT_BUFFERS": ["name", ...], or an
    // object of names with their WIDTH, HEIGHT and FLOAT.
    const auto kept = root.find("PERSISTENT_BUFFERS");
    if (kept != root.end() && (kept->is_array() || kept->is_object())) {
        for (auto item = kept->begin(); item != kept->end(); ++item) {
            const std::string name = kept->is_object() ? item.key() : item->is_string() ? item->get<std::string>() : "";
            for (IsfPass& pass : header.passes) {
                if (name.empty() || pass.target != name) continue;
                pass.persistent = true;
                if (!item->is_object()) continue;
                const auto float_texels = item->find("FLOAT");
                if (float_texels != item->end() && float_texels->is_boolean() && float_texels->get<bool>())
                    pass.float_buffer = true;
                if (pass.width.empty()) pass.width = size_text(*item, "WIDTH");
                if (pass.height.empty()) pass.height = size_text(*item, "HEIGHT");
            }
        }
    }
    return header;
}

// The GLSL type the host declares an INPUT's uniform with ("" for none it declares).
static const char* glsl_type_of(const std::string& type) {
    if (type == "float") return "float";
    if (type == "bool" || type == "event") return "bool";
    if (type == "long") return "int";
    if (type == "color") return "vec4";
    if (type == "point2D") return "vec2";
    return "";
}

std::string isf_prelude(const IsfHeader& header, int pass_index, IsfStage stage,
                        const std::string& code) {
    std::set<std::string> declared;
    for (const Declaration& d : declarations(code, "uniform"))
        for (const auto& n : d.names) declared.insert(n.first);
    // "uniform TYPE NAME;" unless the code has its own.
    auto uniform = [&](const std::string& type, const std::string& name) {
        return declared.count(name) ? std::string() : "uniform " + type + " " + name + ";\n";
    };
    std::string prelude = uniform("float", "TIME") + uniform("float", "TIMEDELTA") +
                          uniform("int", "FRAMEINDEX") + uniform("vec4", "DATE") +
                          uniform("vec2", "RENDERSIZE") +
                          "#define PASSINDEX " + std::to_string(pass_index) + "\n";
    // The pixel's place, 0-1: from gl_FragCoord where the host's vertex shader is drawn, else
    // the varying the author's vertex shader writes through isf_vertShaderInit().
    if (stage == IsfStage::fragment)
        prelude += "#define isf_FragNormCoord (gl_FragCoord.xy / RENDERSIZE)\n";
    else
        prelude += std::string("#if __VERSION__ <= 120\nvarying vec2 isf_FragNormCoord;\n#else\n") +
                   (stage == IsfStage::vertex ? "out" : "in") + " vec2 isf_FragNormCoord;\n#endif\n";
    prelude += "#define vv_FragNormCoord isf_FragNormCoord\n";
    std::string sizes;
    for (const IsfInput& input : header.inputs) {
        const char* type = glsl_type_of(input.type);
        if (*type) {
            prelude += uniform(type, input.name);
        } else if ((input.type == "image" || input.type == "cube") && input.channel >= 0) {
            // An image is Shadertoy's channel of its position, under its own name too (which
            // makes the code's own declaration of it the channel's).
            const std::string channel = "iChannel" + std::to_string(input.channel);
            const std::string size = "iChannelResolution[" + std::to_string(input.channel) + "].xy";
            const char* sampler = input.type == "cube" ? "samplerCube" : "sampler2D";
            prelude += (declared.count(input.name) ? std::string() : uniform(sampler, channel)) +
                       "#define " + input.name + " " + channel + "\n";
            sizes += "#define orvalis_size_" + input.name + " " + size + "\n#define orvalis_size_" +
                     channel + " " + size + "\n";
        } else if (input.type == "image" || input.type == "cube") {
            // An image past the channels is a sampler of its own name, its size a uniform.
            const char* sampler = input.type == "cube" ? "samplerCube" : "sampler2D";
            prelude += uniform(sampler, input.name) + "uniform vec2 orvalis_size_" + input.name + ";\n";
        } else if (input.type == "audio" || input.type == "audioFFT") {
            prelude += uniform("sampler2D", input.name);
            sizes += "#define orvalis_size_" + input.name + " vec2(" + std::to_string(input.width) + ".0, 1.0)\n";
        }
    }
    for (size_t i = 0; i < header.targets.size(); ++i) {
        const std::string& name = header.targets[i];
        prelude += uniform("sampler2D", name);
        const int channel = header.target_channel_base + static_cast<int>(i);
        if (channel < 4)
            sizes += "#define orvalis_size_" + name + " iChannelResolution[" +
                     std::to_string(channel) + "].xy\n";
        else
            prelude += "uniform vec2 orvalis_size_" + name + ";\n";
    }
    if (!sizes.empty()) prelude += "uniform vec3 iChannelResolution[4];\n" + sizes;
    prelude +=
        "#define IMG_SIZE(image) orvalis_size_##image\n"
        "#define IMG_NORM_PIXEL(image, coord) texture2D(image, coord)\n"
        "#define IMG_PIXEL(image, coord) texture2D(image, (coord) / IMG_SIZE(image))\n"
        "#define IMG_THIS_PIXEL(image) texture2D(image, isf_FragNormCoord)\n"
        "#define IMG_THIS_NORM_PIXEL(image) texture2D(image, isf_FragNormCoord)\n";
    // The host's part of the author's vertex shader: the rectangle's corner, and the pixel's
    // place across it.
    // ISF 1's name for it too.
    if (stage == IsfStage::vertex)
        prelude += "void isf_vertShaderInit(){gl_Position=orvalis_vertex_position;"
                   "isf_FragNormCoord=orvalis_vertex_position.xy*0.5+0.5;}\n"
                   "#define vv_vertShaderInit isf_vertShaderInit\n";
    return prelude;
}

int isf_glsl_version(const std::string& code) {
    // Words that are names up to GLSL 1.20 and keywords from 1.30 on. Used as a type or a
    // qualifier (followed by a name), they are meant as 1.30 means them.
    // A qualifier is never followed by "(", a type is when it is a constructor.
    static const char* const kNewKeywords[] = {
        "smooth", "flat", "noperspective", "uint", "uvec2", "uvec3", "uvec4", "isampler1D",
        "isampler2D", "isampler3D", "isamplerCube", "usampler1D", "usampler2D", "usampler3D",
        "usamplerCube", "sampler1DArray", "sampler2DArray", "samplerCubeShadow"};
    const size_t kQualifiers = 3;
    for (size_t k = 0; k < sizeof kNewKeywords / sizeof *kNewKeywords; ++k) {
        const bool qualifier = k < kQualifiers;
        const std::string word = kNewKeywords[k];
        for (size_t at = code.find(word); at != std::string::npos; at = code.find(word, at + 1)) {
            const size_t end = at + word.size();
            if ((at > 0 && is_identifier_char(code[at - 1])) ||
                (end < code.size() && is_identifier_char(code[end])))
                continue;
            size_t next = end;
            while (next < code.size() && isspace(static_cast<unsigned char>(code[next]))) ++next;
            // A name is followed by what follows names: "=", ";", ",", ")", "[", ".", an operator.
            if (next < code.size() && !is_identifier_char(code[next]) && (qualifier || code[next] != '('))
                return 120;
        }
    }
    return 130;
}

std::string isf_vertex_file(const std::string& file) {
    const size_t slash = file.find_last_of("/\\");
    const size_t dot = file.rfind('.');
    const size_t base_end = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                                ? file.size()
                                : dot;
    const std::string vertex = file.substr(0, base_end) + ".vs";
    if (vertex == file) return "";
    std::FILE* found = std::fopen(vertex.c_str(), "rb");
    if (!found) return "";
    std::fclose(found);
    return vertex;
}

std::vector<Annotation> isf_annotations(const IsfHeader& header) {
    std::vector<Annotation> annotations;
    for (const IsfInput& input : header.inputs) {
        if (!*glsl_type_of(input.type)) continue;
        Annotation annotation;
        annotation.name = input.name;
        annotation.host_input = true;
        annotation.label = input.label;
        annotation.line = header.line;
        annotation.column = header.column;
        annotation.colour = input.type == "color";
        annotation.event = input.type == "event";
        if (input.has_default) {
            annotation.has_default = true;
            const int count = input.type == "color" ? 4 : input.type == "point2D" ? 2 : 1;
            for (int i = 0; i < count; ++i) annotation.value[i] = input.value[i];
            annotation.value_count = count;
        }
        if (input.has_range) {
            annotation.has_range = true;
            annotation.low = input.low;
            annotation.high = input.high;
        }
        annotation.choice_values = input.values;
        annotation.choice_labels = input.labels;
        annotations.push_back(annotation);
    }
    return annotations;
}

// ---- pass sizes ----------------------------------------------------------------------------
// A small expression reader: numbers, $WIDTH, $HEIGHT and $INPUT, + - * / and parentheses,
// and the functions floor, ceil, round, abs, min and max. It recurses per nesting level, so
// the levels are counted and limited: a header is text anyone may hand over.

namespace {

struct Reader {
    const std::string& text;
    size_t at;
    double width, height;
    const IsfValueOf& value_of;
    int depth;
    bool ok;
    bool too_deep;
    std::string unknown;  // a $NAME that is no input
};

void skip_space(Reader* r) {
    while (r->at < r->text.size() && isspace(static_cast<unsigned char>(r->text[r->at]))) ++r->at;
}

bool take(Reader* r, char c) {
    skip_space(r);
    if (r->at < r->text.size() && r->text[r->at] == c) {
        ++r->at;
        return true;
    }
    return false;
}

double sum(Reader* r);

// Enters one level of nesting; false (and the reader stopped) past the limit.
bool enter(Reader* r) {
    if (++r->depth <= kMaxSizeDepth) return true;
    r->too_deep = true;
    r->ok = false;
    r->at = r->text.size();
    return false;
}

double primary(Reader* r);

// A number, a name, a function call, a signed or a bracketed expression, at its level.
double nested(Reader* r) {
    skip_space(r);
    if (take(r, '(')) {
        const double value = sum(r);
        if (!take(r, ')')) r->ok = false;
        return value;
    }
    if (take(r, '-')) return -primary(r);
    if (take(r, '+')) return primary(r);
    const size_t start = r->at;
    if (r->at < r->text.size() && r->text[r->at] == '$') ++r->at;
    while (r->at < r->text.size() && (isalnum(static_cast<unsigned char>(r->text[r->at])) ||
                                      r->text[r->at] == '_' || r->text[r->at] == '.'))
        ++r->at;
    const std::string word = r->text.substr(start, r->at - start);
    if (word == "$WIDTH") return r->width;
    if (word == "$HEIGHT") return r->height;
    if (word.empty()) {
        r->ok = false;
        return 0;
    }
    if (word[0] == '$') {
        double value = 0;
        if (word.size() > 1 && r->value_of && r->value_of(word.substr(1), &value)) return value;
        if (r->unknown.empty()) r->unknown = word;
        r->ok = false;
        return 0;
    }
    if (isdigit(static_cast<unsigned char>(word[0])) || word[0] == '.') {
        char* end = nullptr;
        const double value = strtod(word.c_str(), &end);
        if (*end) r->ok = false;
        return value;
    }
    // A function of one or two arguments.
    if (!take(r, '(')) {
        r->ok = false;
        return 0;
    }
    const double a = sum(r);
    double b = 0;
    const bool two = take(r, ',');
    if (two) b = sum(r);
    if (!take(r, ')')) r->ok = false;
    if (word == "floor" && !two) return std::floor(a);
    if (word == "ceil" && !two) return std::ceil(a);
    if (word == "round" && !two) return std::round(a);
    if (word == "abs" && !two) return std::fabs(a);
    if (word == "min" && two) return std::min(a, b);
    if (word == "max" && two) return std::max(a, b);
    r->ok = false;
    return 0;
}

double primary(Reader* r) {
    if (!r->ok || !enter(r)) return 0;
    const double value = nested(r);
    --r->depth;
    return value;
}

double product(Reader* r) {
    double value = primary(r);
    while (r->ok) {
        if (take(r, '*')) value *= primary(r);
        else if (take(r, '/')) value /= primary(r);
        else break;
    }
    return value;
}

double sum(Reader* r) {
    double value = product(r);
    while (r->ok) {
        if (take(r, '+')) value += product(r);
        else if (take(r, '-')) value -= product(r);
        else break;
    }
    return value;
}

}  // namespace

bool isf_pass_size(const std::string& expression, int width, int height, const IsfValueOf& value_of,
                   int* size, std::string* error) {
    Reader reader{expression, 0, static_cast<double>(width), static_cast<double>(height),
                  value_of, 0, true, false, ""};
    const double value = sum(&reader);
    skip_space(&reader);
    if (reader.too_deep) {
        *error = "the size nests deeper than " + std::to_string(kMaxSizeDepth) + " levels";
        return false;
    }
    if (!reader.ok || reader.at != expression.size() || !std::isfinite(value)) {
        // A long expression is named by its start.
        const std::string shown = expression.size() > 60 ? expression.substr(0, 60) + "..." : expression;
        *error = "cannot read the size '" + shown + "'";
        if (!reader.unknown.empty())
            *error += ": '" + reader.unknown.substr(1) + "' is no number input of the header";
        return false;
    }
    *size = static_cast<int>(std::lround(std::max(1.0, std::min(value, 16384.0))));
    return true;
}

IsfValueOf isf_default_values(const IsfHeader& header) {
    std::vector<std::pair<std::string, double>> values;
    for (const IsfInput& input : header.inputs)
        if (input.type == "float" || input.type == "long" || input.type == "bool")
            values.emplace_back(input.name, input.has_default ? input.value[0] : 0.0);
    return [values](const std::string& name, double* value) {
        for (const auto& known : values)
            if (known.first == name) {
                *value = known.second;
                return true;
            }
        return false;
    };
}
