// Shadertoy's JSON export: {"Shader": {"info": ..., "renderpass": [...]}}, the same object
// without "Shader", or the bare "renderpass" list. Each pass has a type (common, buffer,
// image), its code, inputs (channel, ctype, id, sampler) and outputs (the buffer ids 257-260,
// or the older string ids). Shadertoy draws Buffer A to D, then the Image, whatever order the
// list has; Common goes in front of every other pass, and every pass's includes are read as a
// file's are. The text is checked first (its depth, then a reader that keeps nothing, for the
// place where it stops being JSON) and then parsed; every value is looked at before it is
// used (the parser is asked not to throw, and nothing else it does can).
#include "source/pass_forms.h"

#include "source/source_files.h"
#include "source/source_text.h"

#include <nlohmann/json.hpp>

#include <cstdio>

using Json = nlohmann::json;

namespace {

// The buffer an output or input id names: 257-260, or the older ids of Buffer A to D.
int buffer_of_id(const Json& id) {
    if (id.is_number_integer()) {
        const long long n = id.get<long long>();
        return n >= 257 && n < 257 + kMaxBuffers ? static_cast<int>(n - 257) : -1;
    }
    if (!id.is_string()) return -1;
    static const char* const kOldIds[kMaxBuffers] = {"4dXGR8", "XsXGR8", "4sXGR8", "XdfGR8"};
    const std::string text = id.get<std::string>();
    for (int b = 0; b < kMaxBuffers; ++b)
        if (text == kOldIds[b]) return b;
    return -1;
}

// The buffer an older export's input names by its picture: "/media/previz/buffer00.png".
int buffer_of_src(const Json& input) {
    const auto src = input.find("src");
    if (src == input.end() || !src->is_string()) return -1;
    const std::string text = src->get<std::string>();
    const size_t at = text.find("/media/previz/buffer0");
    if (at == std::string::npos || at + 21 >= text.size()) return -1;
    const int b = text[at + 21] - '0';
    return b >= 0 && b < kMaxBuffers ? b : -1;
}

// A string member, or "" when there is none or it is no string.
std::string string_of(const Json& object, const char* key) {
    if (!object.is_object()) return "";
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// "true" as Shadertoy writes it (a string), or true itself.
bool flag_of(const Json& object, const char* key, bool otherwise) {
    if (!object.is_object()) return otherwise;
    const auto found = object.find(key);
    if (found == object.end()) return otherwise;
    if (found->is_boolean()) return found->get<bool>();
    if (found->is_string()) return found->get<std::string>() == "true";
    return otherwise;
}

// How deep arrays and objects may nest: an export nests five deep, and the parser's own
// values would cost memory for every level of a hostile file.
const int kMaxJsonDepth = 64;

// The offset where text's arrays and objects first nest deeper than kMaxJsonDepth (strings
// skipped), or npos when they never do.
size_t too_deep_at(const std::string& text) {
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string::npos;
}

// A reader that takes in nothing but where the text stops being JSON.
struct JsonCheck : nlohmann::json_sax<Json> {
    size_t error_at = std::string::npos;
    std::string what;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string& last_token,
                     const nlohmann::detail::exception&) override {
        error_at = position > 0 ? position - 1 : 0;
        what = last_token;
        return false;
    }
};

// "FILE:LINE:COLUMN" of a byte offset of the JSON text.
std::string json_place(const std::string& file, const std::string& text, size_t offset) {
    return file_position(file, text, offset < text.size() ? offset : text.size());
}

// The export's name, "" when it has none.
std::string export_name(const Json& shader) {
    const auto info = shader.find("info");
    return info != shader.end() ? string_of(*info, "name") : "";
}

}  // namespace

// The input's sampler settings.
static void read_sampler(const Json& input, PassInput* pass_input) {
    const auto sampler = input.find("sampler");
    if (sampler == input.end() || !sampler->is_object()) return;
    const std::string filter = string_of(*sampler, "filter");
    if (filter == "nearest") pass_input->filter = ChannelFilter::nearest;
    else if (filter == "mipmap") pass_input->filter = ChannelFilter::mipmap;
    else if (filter == "linear") pass_input->filter = ChannelFilter::linear;
    pass_input->repeat = string_of(*sampler, "wrap") == "repeat";
    pass_input->vflip = flag_of(*sampler, "vflip", true);
}

bool load_shadertoy_json(const std::string& file, const std::string& text,
                         const std::vector<std::string>& include_dirs, ShaderSet* set,
                         std::string* error) {
    set->multipass = true;
    const size_t deep = too_deep_at(text);
    if (deep != std::string::npos) {
        *error = json_place(file, text, deep) + ": error: not valid JSON: nested more than " +
                 std::to_string(kMaxJsonDepth) + " deep";
        return false;
    }
    JsonCheck check;
    if (!Json::sax_parse(text, &check) || check.error_at != std::string::npos) {
        const size_t at = check.error_at == std::string::npos ? text.size() : check.error_at;
        *error = json_place(file, text, at) + ": error: not valid JSON" +
                 (at >= text.size() ? " (it ends too soon)" : "");
        return false;
    }
    const Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        *error = file + ": error: not valid JSON";
        return false;
    }
    const Json* passes = &root;
    const Json* shader = nullptr;
    if (root.is_array() && !root.empty() && root[0].is_object() && root[0].contains("Shader")) {
        // Shadertoy exports a user's shaders as a list of exports: one is read as itself.
        if (root.size() > 1) {
            std::vector<std::string> names;
            for (const Json& item : root) {
                const auto inner = item.is_object() ? item.find("Shader") : item.end();
                const std::string name = inner != item.end() ? export_name(*inner) : "";
                names.push_back(name.empty() ? "(unnamed)" : "'" + name + "'");
                if (names.size() == 5 && root.size() > 5) {
                    names.push_back(std::to_string(root.size() - 5) + " more");
                    break;
                }
            }
            *error = file + ": error: a list of " + std::to_string(root.size()) +
                     " exports (" + names_list(names) + "), not one shader: save the one to draw " +
                     "in a file of its own";
            return false;
        }
        shader = &root[0];
    } else if (root.is_object()) {
        shader = &root;
    }
    if (shader) {
        const auto inner = shader->find("Shader");
        if (inner != shader->end() && inner->is_object()) shader = &*inner;
        const auto list = shader->find("renderpass");
        if (list == shader->end()) {
            *error = file + ": error: no \"renderpass\" list (not a Shadertoy export)";
            return false;
        }
        passes = &*list;
    }
    if (!passes->is_array() || passes->empty()) {
        *error = file + ": error: \"renderpass\" is not a list of passes";
        return false;
    }

    const Json* common = nullptr;
    const Json* by_buffer[kMaxBuffers] = {nullptr, nullptr, nullptr, nullptr};
    const Json* image = nullptr;
    const Json* cube = nullptr;  // Cube A
    const Json* sound_pass = nullptr;  // the Sound pass
    std::string cube_id;         // its output's id, as other passes' inputs name it
    size_t common_number = 0, image_number = 0, number = 0;
    for (const Json& pass : *passes) {
        ++number;
        const std::string type = string_of(pass, "type");
        const auto code = pass.is_object() ? pass.find("code") : pass.end();
        if (!pass.is_object() || code == pass.end() || !code->is_string()) {
            *error = file + ": error: pass " + std::to_string(number) + " of \"renderpass\" has no \"code\"";
            return false;
        }
        if (type == "common" || type == "image") {
            const bool is_common = type == "common";
            size_t& first = is_common ? common_number : image_number;
            if (first) {
                *error = file + ": error: two " + (is_common ? "Common" : "Image") +
                         " passes (passes " + std::to_string(first) + " and " +
                         std::to_string(number) + " of \"renderpass\"); an export has one";
                return false;
            }
            first = number;
            (is_common ? common : image) = &pass;
        } else if (type == "buffer") {
            int b = -1;
            const auto outputs = pass.find("outputs");
            if (outputs != pass.end() && outputs->is_array())
                for (const Json& output : *outputs)
                    if (output.is_object() && output.contains("id")) b = buffer_of_id(output["id"]);
            const std::string name = string_of(pass, "name");
            if (b < 0 && name.size() == 8 && name.compare(0, 7, "Buffer ") == 0 &&
                name[7] >= 'A' && name[7] < 'A' + kMaxBuffers)
                b = name[7] - 'A';
            if (b < 0 || by_buffer[b]) {
                *error = file + ": error: buffer pass '" + name + "' writes no buffer A to D of its own";
                return false;
            }
            by_buffer[b] = &pass;
        } else if (type == "cubemap") {
            if (cube) {
                *error = file + ": error: two Cube A passes; an export has one";
                return false;
            }
            cube = &pass;
            const auto outputs = pass.find("outputs");
            if (outputs != pass.end() && outputs->is_array() && !outputs->empty() &&
                (*outputs)[0].is_object() && (*outputs)[0].contains("id"))
                cube_id = (*outputs)[0]["id"].dump();
        } else if (type == "sound") {
            if (sound_pass) {
                *error = file + ": error: two Sound passes; an export has one";
                return false;
            }
            sound_pass = &pass;
        } else {
            *error = file + ": error: pass type '" + type + "' is not drawn here (" +
                     "common, buffer, cubemap and image are)";
            return false;
        }
    }
    if (!image) {
        *error = file + ": error: no image pass";
        return false;
    }
    // GL reads a source up to its first NUL: code holding one ("\u0000") would be cut there.
    const char* const kPassNames[kMaxBuffers + 4] = {"Buffer A", "Buffer B", "Buffer C", "Buffer D",
                                                     "Cube A",   "Image",    "Common",   "Sound"};
    const Json* const in_order[kMaxBuffers + 4] = {by_buffer[0], by_buffer[1], by_buffer[2],
                                                   by_buffer[3], cube,         image,
                                                   common,       sound_pass};
    for (int p = 0; p < kMaxBuffers + 4; ++p) {
        if (!in_order[p]) continue;
        const std::string code = (*in_order[p])["code"].get<std::string>();
        const size_t nul = code.find('\0');
        if (nul == std::string::npos) continue;
        *error = file_position(file + "[" + kPassNames[p] + "]", code, nul) +
                 ": error: a NUL character (\"\\u0000\") in the code";
        return false;
    }
    // Appends a pass's code to a source with its includes, and the files it included to the set.
    auto append_code = [&](const std::string& name, const Json& pass, AssembledSource* source) {
        const size_t before = source->files.size();
        if (!append_with_includes(name, pass["code"].get<std::string>(), include_dirs, source, error))
            return false;
        for (size_t i = before + 1; i < source->files.size(); ++i) {
            bool known = false;
            for (const std::string& seen : set->files) known = known || seen == source->files[i];
            if (!known) set->files.push_back(source->files[i]);
        }
        return true;
    };

    // The Sound pass: rendered apart, in blocks of samples. Its inputs are not given.
    if (sound_pass) {
        PassSource& pass = set->sound;
        pass.name = "Sound";
        pass.file = file + "[Sound]";
        pass.options.shadertoy_inputs = true;
        pass.options.shadertoy_form = true;
        pass.options.sound = true;
        if (common && !append_code(file + "[Common]", *common, &pass.source)) return false;
        if (!append_code(pass.file, *sound_pass, &pass.source)) return false;
        const auto inputs = sound_pass->find("inputs");
        if (inputs != sound_pass->end() && inputs->is_array() && !inputs->empty())
            set->warnings.push_back(pass.file + ": warning: the sound pass's inputs are not given: "
                                    "its iChannels read black");
        set->has_sound = true;
    }
    // Drawn in Shadertoy's order: Buffers A to D, Cube A, Image.
    for (int p = 0; p < kMaxBuffers + 2; ++p) {
        const bool is_image = p == kMaxBuffers + 1;
        const bool is_cube = p == kMaxBuffers;
        const Json* json = in_order[p];
        if (!json) continue;
        PassSource pass;
        pass.name = kPassNames[p];
        pass.target = is_image || is_cube ? -1 : p;
        pass.cube = is_cube;
        pass.file = file + "[" + pass.name + "]";
        pass.options.shadertoy_inputs = true;
        pass.options.shadertoy_form = true;
        pass.options.keep_alpha = !is_image;
        pass.options.cube_face = is_cube;
        if (common && !append_code(file + "[Common]", *common, &pass.source)) return false;
        if (!append_code(pass.file, *json, &pass.source)) return false;
        const auto inputs = json->find("inputs");
        if (inputs != json->end() && inputs->is_array()) {
            for (const Json& input : *inputs) {
                if (!input.is_object()) continue;
                const auto channel = input.find("channel");
                if (channel == input.end() || !channel->is_number_integer() ||
                    channel->get<long long>() < 0 || channel->get<long long>() >= kChannelCount) {
                    *error = pass.file + ": error: an input without a channel 0 to 3";
                    return false;
                }
                PassInput pass_input;
                pass_input.channel = static_cast<int>(channel->get<long long>());
                pass_input.sampler = "iChannel" + std::to_string(pass_input.channel);
                const std::string ctype = string_of(input, "ctype");
                const std::string where = pass.file + ": ";
                if (ctype == "buffer") {
                    pass_input.buffer =
                        input.contains("id") ? buffer_of_id(input["id"]) : -1;
                    if (pass_input.buffer < 0) pass_input.buffer = buffer_of_src(input);
                    if (pass_input.buffer < 0 || !by_buffer[pass_input.buffer]) {
                        *error = where + "error: iChannel" + std::to_string(pass_input.channel) +
                                 " reads a buffer the export has no pass for";
                        return false;
                    }
                    read_sampler(input, &pass_input);
                    pass_input.vflip = false;  // Shadertoy never flips a buffer
                } else if (ctype == "cubemap" &&
                           ((!cube_id.empty() && input.contains("id") && input["id"].dump() == cube_id) ||
                            string_of(input, "src").find("/media/previz/cubemap") != std::string::npos)) {
                    // Cube A's buffer: this frame's faces when it was drawn before, else the
                    // last frame's.
                    if (!cube) {
                        *error = where + "error: iChannel" + std::to_string(pass_input.channel) +
                                 " reads Cube A, which the export has no pass for";
                        return false;
                    }
                    pass_input.cube_buffer = true;
                    pass_input.filter = ChannelFilter::linear;
                    read_sampler(input, &pass_input);
                    pass.options.cube_channel[pass_input.channel] = true;
                } else if (ctype == "texture" || ctype == "volume" || ctype == "cubemap" || ctype == "video" ||
                           ctype == "music" || ctype == "musicstream") {
                    // Shadertoy's own pictures, volumes, cube maps, videos and music are not in
                    // the export: one of the same name beside the file is used when there.
                    std::string src = string_of(input, "src");
                    if (src.empty()) src = string_of(input, "filepath");
                    const size_t slash = src.find_last_of('/');
                    const std::string picture = src.substr(slash == std::string::npos ? 0 : slash + 1);
                    if (picture.empty())
                        set->warnings.push_back(where + "warning: iChannel" +
                                                std::to_string(pass_input.channel) +
                                                " is a " + ctype +
                                                " without a file name (src \"" + src +
                                                "\"): it reads black");
                    else
                        pass_input.image = folder_of(file) + picture;
                    const bool sound = ctype == "music" || ctype == "musicstream";
                    pass_input.filter = ctype == "video" || sound ? ChannelFilter::linear : ChannelFilter::mipmap;
                    pass_input.repeat = !sound;  // a sound's texture is clamped
                    read_sampler(input, &pass_input);
                    if (ctype == "volume") {
                        pass_input.volume = true;
                        pass.options.volume_channel[pass_input.channel] = true;
                    }
                    if (ctype == "cubemap") {
                        // Its other five faces beside it (NAME_1 to NAME_5), as Shadertoy's.
                        pass_input.cube = true;
                        pass.options.cube_channel[pass_input.channel] = true;
                    }
                } else if (ctype == "webcam") {
                    // The system's first camera, in the window.
                    pass_input.camera = true;
                    pass_input.filter = ChannelFilter::linear;
                    read_sampler(input, &pass_input);
                } else if (ctype == "keyboard") {
                    // A key is a texel: read nearest, whatever the export's sampler says.
                    pass_input.keyboard = true;
                    pass_input.filter = ChannelFilter::nearest;
                } else if (ctype == "mic") {
                    // The system's default recording device, in the window; a sound's texture
                    // is clamped.
                    pass_input.microphone = true;
                    pass_input.filter = ChannelFilter::linear;
                    read_sampler(input, &pass_input);
                    pass_input.repeat = false;
                } else {
                    *error = where + "error: iChannel" + std::to_string(pass_input.channel) +
                             ": input type '" + ctype +
                             "' is not drawn here (buffer, texture, volume, cubemap, video, music, musicstream, mic, webcam "
                             "and keyboard are)";
                    return false;
                }
                pass.inputs.push_back(pass_input);
            }
        }
        set->passes.push_back(pass);
    }
    return true;
}
