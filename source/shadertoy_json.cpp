// Shadertoy's JSON export: {"Shader": {"info": ..., "renderpass": [...]}}, the same object
// without "Shader", or the bare "renderpass" list. Each pass has a type (common, buffer,
// image), its code, inputs (channel, ctype, id, sampler) and outputs (the buffer ids 257-260,
// or the older string ids). Shadertoy draws Buffer A to D, then the Image, whatever order the
// list has; Common goes in front of every other pass. Every value is looked at before it is
// used (the parser is asked not to throw, and nothing else it does can).
#include "source/pass_forms.h"

#include "source/source_files.h"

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

// Kinds of input that are known but have nothing here: they read black.
static bool reads_black(const std::string& ctype) {
    static const char* const kBlack[] = {"keyboard", "music", "musicstream", "mic", "webcam",
                                         "video"};
    for (const char* kind : kBlack)
        if (ctype == kind) return true;
    return false;
}

bool load_shadertoy_json(const std::string& file, const std::string& text, ShaderSet* set,
                         std::string* error) {
    set->multipass = true;
    const Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        *error = file + ": error: not valid JSON";
        return false;
    }
    const Json* passes = &root;
    if (root.is_object()) {
        const Json* shader = &root;
        const auto inner = root.find("Shader");
        if (inner != root.end() && inner->is_object()) shader = &*inner;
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

    std::string common;
    bool has_common = false;
    const Json* by_buffer[kMaxBuffers] = {nullptr, nullptr, nullptr, nullptr};
    const Json* image = nullptr;
    for (const Json& pass : *passes) {
        const std::string type = string_of(pass, "type");
        const auto code = pass.is_object() ? pass.find("code") : pass.end();
        if (!pass.is_object() || code == pass.end() || !code->is_string()) {
            *error = file + ": error: a pass without \"code\"";
            return false;
        }
        if (type == "common") {
            common = code->get<std::string>();
            has_common = true;
        } else if (type == "image") {
            image = &pass;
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
        } else if (type == "sound") {
            set->warnings.push_back(file + ": warning: the sound pass is not played");
        } else {
            *error = file + ": error: pass type '" + type + "' is not drawn here (" +
                     "common, buffer and image are)";
            return false;
        }
    }
    if (!image) {
        *error = file + ": error: no image pass";
        return false;
    }

    const char* const kNames[kMaxBuffers] = {"Buffer A", "Buffer B", "Buffer C", "Buffer D"};
    for (int b = 0; b <= kMaxBuffers; ++b) {
        const bool is_image = b == kMaxBuffers;
        const Json* json = is_image ? image : by_buffer[b];
        if (!json) continue;
        PassSource pass;
        pass.name = is_image ? "Image" : kNames[b];
        pass.target = is_image ? -1 : b;
        pass.file = file + "[" + pass.name + "]";
        pass.options.shadertoy_inputs = true;
        pass.options.shadertoy_form = true;
        pass.options.keep_alpha = !is_image;
        if (has_common) {
            std::string ignored;
            append_with_includes(file + "[Common]", common, {}, &pass.source, &ignored);
        }
        append_with_includes(pass.file, (*json)["code"].get<std::string>(), {}, &pass.source,
                             error);
        // Messages name the pass by its place in the assembled text.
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
                } else if (ctype == "texture") {
                    // Shadertoy's own pictures are not in the export: one of the same name
                    // beside the file is used when there.
                    std::string src = string_of(input, "src");
                    if (src.empty()) src = string_of(input, "filepath");
                    const size_t slash = src.find_last_of('/');
                    pass_input.image = folder_of(file) + src.substr(slash == std::string::npos ? 0 : slash + 1);
                    pass_input.filter = ChannelFilter::mipmap;
                    pass_input.repeat = true;
                    read_sampler(input, &pass_input);
                } else if (reads_black(ctype)) {
                    set->warnings.push_back(where + "warning: iChannel" +
                                            std::to_string(pass_input.channel) + " is a " + ctype +
                                            " input, which the workbench does not give: it reads black");
                } else {
                    *error = where + "error: iChannel" + std::to_string(pass_input.channel) +
                             ": input type '" + ctype + "' is not drawn here (buffer and texture are)";
                    return false;
                }
                pass.inputs.push_back(pass_input);
            }
        }
        set->passes.push_back(pass);
    }
    return true;
}
