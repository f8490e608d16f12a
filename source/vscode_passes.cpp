// The VS Code Shadertoy extension's passes: "#iChannelN "file://NAME.glsl"" draws that file
// as a buffer pass and feeds its result to channel N, "#iChannelN "self"" (or "file://self")
// feeds the pass its own last frame, any other file is an image. Pass files may name passes
// of their own; each file is one pass, drawn before the first pass that reads it. N is 0 to
// 9, as the extension has it; a file alone that names a channel past Shadertoy's four, or a
// remote one ("https://..."), is read here too, as a set of one pass. A remote channel is
// never fetched: it is said once and reads black. "#iVertex "file://PATH"" gives the pass a
// vertex shader of its own, from a file beside it (a file alone with one is a set of one pass).
#include "source/pass_forms.h"

#include "media/audio_file.h"
#include "media/channel_file.h"
#include "source/source_files.h"

#include <cctype>
#include <map>

// True when a channel's path names a shader file rather than an image.
static bool names_shader(const std::string& path) {
    static const char* const kShaderExtensions[] = {".glsl", ".frag", ".fs", ".fsh", ".shader"};
    std::string lower;
    for (char c : path) lower += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (const char* extension : kShaderExtensions) {
        const std::string ext(extension);
        if (lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0)
            return true;
    }
    return false;
}

static bool is_self(const std::string& path) { return path == "self"; }

// True when the path names a file on the network ("https://...", "http://...").
static bool is_remote(const std::string& path) {
    std::string scheme;
    for (size_t i = 0; i < path.size() && i < 8; ++i)
        scheme += static_cast<char>(tolower(static_cast<unsigned char>(path[i])));
    return scheme.compare(0, 7, "http://") == 0 || scheme.compare(0, 8, "https://") == 0;
}

bool is_vscode_passes(const std::string& text) {
    const PreparedShader channels = read_channel_lines(text);
    if (!channels.vertex_path.empty()) return true;
    for (int n = 0; n < kExtensionChannelCount; ++n) {
        const std::string& path = channels.channel_path[n];
        if (path.empty()) continue;
        if (is_self(path) || names_shader(path) || is_remote(path) || n >= kChannelCount) return true;
    }
    return false;
}

// The passes being read: each file's pass by identity, and the buffers handed out.
struct Reading {
    const std::vector<std::string>* include_dirs;
    std::map<std::string, int> buffer_of;  // pass file -> the buffer it draws into
    std::map<std::string, bool> done;      // pass file -> read (false: being read)
    int buffers = 0;
    ShaderSet* set;
};

// The sampler settings of "#iChannelN::KEY "VALUE"" lines, on top of the defaults.
static void apply_settings(const std::vector<std::string>& settings, PassInput* input) {
    for (const std::string& setting : settings) {
        const size_t space = setting.find_first_of(" \t");
        if (space == std::string::npos) continue;
        // A key with no value after it ("#iChannel0::WrapMode \"\"") sets nothing.
        const size_t value_at = setting.find_first_not_of(" \t", space);
        if (value_at == std::string::npos) continue;
        const std::string key = setting.substr(0, space);
        std::string value = setting.substr(value_at);
        for (char& c : value) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (key == "MinFilter" || key == "MagFilter") {
            if (value.find("mipmap") != std::string::npos) input->filter = ChannelFilter::mipmap;
            else if (value.compare(0, 7, "nearest") == 0) input->filter = ChannelFilter::nearest;
            else if (value.compare(0, 6, "linear") == 0 && input->filter != ChannelFilter::nearest)
                input->filter = ChannelFilter::linear;
        } else if (key == "Type") {
            input->cube = value == "cubemap";
            if (input->cube) input->volume = false;
        } else if (key == "WrapMode") {
            input->repeat = value == "repeat" || value == "mirror";
            input->mirror = value == "mirror";
        }
    }
}

// A buffer for a pass file, handed out on first sight; -1 when all are taken.
static int buffer_for(const std::string& id, Reading* reading) {
    const auto known = reading->buffer_of.find(id);
    if (known != reading->buffer_of.end()) return known->second;
    if (reading->buffers == kMaxBuffers) return -1;
    reading->buffer_of[id] = reading->buffers;
    return reading->buffers++;
}

static bool read_pass(const std::string& file, const std::string& text, bool image,
                      Reading* reading, std::string* error) {
    const std::string id = file_identity(file);
    reading->done[id] = false;
    PassSource pass;
    pass.name = image ? "Image" : file;
    pass.file = file;
    pass.options.shadertoy_inputs = true;
    if (!append_with_includes(file, text, *reading->include_dirs, &pass.source, error))
        return false;
    for (size_t i = 1; i < pass.source.files.size(); ++i)
        reading->set->files.push_back(pass.source.files[i]);
    const PreparedShader prepared = read_channel_lines(pass.source.text);
    if (!prepared.vertex_path.empty()) {
        // "#iVertex "file://PATH"": the pass's own vertex shader, beside the pass file.
        std::string path = prepared.vertex_path;
        const std::string where = place_message(
            file + ":" + std::to_string(prepared.vertex_line) + ":1: ", file, pass.source);
        if (is_remote(path)) {
            *error = where + "error: #iVertex: '" + path + "' is a remote file; remote files are not fetched";
            return false;
        }
        const std::string vertex_file = is_absolute_path(path) ? path : folder_of(file) + path;
        std::string failure;
        if (!read_text_file(vertex_file, &pass.vertex, &failure)) {
            *error = where + "error: #iVertex: cannot read '" + path + "' (" + failure + ")";
            return false;
        }
        pass.vertex_file = vertex_file;
        pass.vertex_prelude = vscode_vertex_prelude(pass.vertex);
        reading->set->files.push_back(vertex_file);
    }
    for (int n = 0; n < kExtensionChannelCount; ++n) {
        std::string path = prepared.channel_path[n];
        if (path.empty()) continue;
        const std::string where = place_message(
            file + ":" + std::to_string(prepared.channel_line[n]) + ":1: ", file, pass.source);
        if (path.compare(0, 7, "file://") == 0) path = path.substr(7);
        PassInput input;
        input.sampler = "iChannel" + std::to_string(n);
        input.channel = n;
        const bool remote = is_remote(path);
        if (remote) {
            reading->set->warnings.push_back(where + "warning: #iChannel" + std::to_string(n) + ": '" +
                                             path + "' is a remote file; remote channels are not "
                                             "fetched, so the channel is black");
        } else if (is_self(path)) {
            input.buffer = buffer_for(id, reading);
        } else if (names_shader(path)) {
            const std::string pass_file = is_absolute_path(path) ? path : folder_of(file) + path;
            const std::string pass_id = file_identity(pass_file);
            input.buffer = buffer_for(pass_id, reading);
            if (input.buffer >= 0 && !reading->done.count(pass_id)) {
                std::string pass_text, failure;
                if (!read_text_file(pass_file, &pass_text, &failure)) {
                    *error = where + "error: #iChannel" + std::to_string(n) + ": cannot read '" +
                             path + "' (" + failure + ")";
                    return false;
                }
                reading->set->files.push_back(pass_file);
                if (!read_pass(pass_file, pass_text, false, reading, error)) return false;
            }
        } else {
            // An image: as the single-pass channels take it, mipmapped and repeating.
            input.image = is_absolute_path(path) ? path : folder_of(file) + path;
            input.filter = ChannelFilter::mipmap;
            input.repeat = true;
            input.vflip = true;
            // A volume file (by its first bytes) is read by a sampler3D.
            input.volume = file_kind(input.image) == FileKind::volume;
            pass.options.volume_channel[n] = input.volume;
            if (!input.volume && is_audio_file(input.image)) {
                // A sound's texture: linear and clamped, unless its settings say otherwise.
                input.filter = ChannelFilter::linear;
                input.repeat = false;
            }
        }
        if (!remote && input.image.empty() && input.buffer < 0) {
            *error = where + "error: #iChannel" + std::to_string(n) + ": more than " +
                     std::to_string(kMaxBuffers) + " pass files";
            return false;
        }
        apply_settings(prepared.channel_settings[n], &input);
        if (input.cube) pass.options.volume_channel[n] = false;
        pass.options.cube_channel[n] = input.cube;
        pass.inputs.push_back(input);
    }
    // A pass file, or an image pass that reads itself, draws into its buffer.
    const auto target = reading->buffer_of.find(id);
    if (target != reading->buffer_of.end()) pass.target = target->second;
    if (!image && pass.target < 0) pass.target = buffer_for(id, reading);
    pass.options.keep_alpha = !image;
    reading->set->passes.push_back(pass);
    reading->done[id] = true;
    return true;
}

bool load_vscode_passes(const std::string& file, const std::string& text,
                        const std::vector<std::string>& include_dirs, ShaderSet* set,
                        std::string* error) {
    Reading reading{&include_dirs, {}, {}, 0, set};
    set->multipass = true;
    return read_pass(file, text, true, &reading, error);
}
