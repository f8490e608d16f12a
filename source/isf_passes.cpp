// ISF's PASSES: one file drawn once a pass, each compiled with its PASSINDEX; a pass with a
// TARGET draws into the buffer of that name, which every pass reads by the name (this frame's
// when it was drawn earlier in the frame, else the last). WIDTH and HEIGHT give a buffer a
// size of its own, PERSISTENT keeps it from frame to frame, FLOAT makes it 32-bit floats. The
// last pass is the image shown. A vertex shader beside the source ("NAME.vs") is every
// pass's, with isf_vertShaderInit() declared for it.
#include "source/pass_forms.h"

#include "source/isf.h"
#include "source/source_files.h"
#include "source/source_text.h"

#include <cstdio>
#include <cstring>

bool is_isf_passes(const std::string& file, const std::string& text) {
    if (!is_isf(text)) return false;
    if (!isf_vertex_file(file).empty()) return true;
    const IsfHeader header = read_isf_header(text);
    if (!header.readable) return false;
    // Imported images and sound inputs are fed as a pass's inputs.
    bool inputs = false;
    for (const IsfInput& input : header.inputs)
        inputs = inputs || !input.path.empty() || input.type == "audio" || input.type == "audioFFT";
    return !header.targets.empty() || inputs;
}

// True when name occurs in text as a whole word.
static bool has_word(const std::string& text, const std::string& name) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at == 0 || !is_identifier_char(text[at - 1])) &&
            (end == text.size() || !is_identifier_char(text[end])))
            return true;
    }
    return false;
}

// A size expression with each "$INPUT" the code never reads given as its default: such an
// input gets no uniform, so no control, and the frame could not find its value.
static std::string with_unread_inputs(std::string expression, const IsfHeader& header,
                                      const std::string& code) {
    const IsfValueOf defaults = isf_default_values(header);
    for (const IsfInput& input : header.inputs) {
        double value = 0;
        if (has_word(code, input.name) || !defaults(input.name, &value)) continue;
        const std::string word = "$" + input.name;
        char number[32];
        snprintf(number, sizeof number, "%.9g", value);
        for (size_t at = expression.find(word); at != std::string::npos; at = expression.find(word, at)) {
            const size_t end = at + word.size();
            if (end < expression.size() && is_identifier_char(expression[end])) {
                at = end;
                continue;
            }
            expression.replace(at, word.size(), number);
            at += strlen(number);
        }
    }
    return expression;
}

bool load_isf_passes(const std::string& file, const std::string& text,
                     const std::vector<std::string>& include_dirs, ShaderSet* set,
                     std::string* error) {
    const IsfHeader header = read_isf_header(text);
    const std::string at_header =
        file + ":" + std::to_string(header.line) + ":" + std::to_string(header.column) + ": error: ";
    if (header.targets.size() > static_cast<size_t>(kMaxSetBuffers)) {
        *error = at_header + "the PASSES draw into " + std::to_string(header.targets.size()) +
                 " buffers: the workbench gives at most " + std::to_string(kMaxSetBuffers);
        return false;
    }
    if (header.passes.size() > static_cast<size_t>(kMaxSetPasses)) {
        *error = at_header + std::to_string(header.passes.size()) +
                 " PASSES: the workbench draws at most " + std::to_string(kMaxSetPasses);
        return false;
    }
    // The author's vertex shader, when one is beside the source.
    const std::string vertex_file = isf_vertex_file(file);
    std::string vertex;
    if (!vertex_file.empty()) {
        std::string problem;
        if (!read_text_file(vertex_file, &vertex, &problem)) {
            *error = problem;
            return false;
        }
        set->files.push_back(vertex_file);
    }
    set->multipass = true;
    set->channels_in_every_pass = true;
    std::vector<PassInput> inputs;
    for (size_t b = 0; b < header.targets.size(); ++b) {
        PassInput input;
        input.sampler = header.targets[b];
        input.buffer = static_cast<int>(b);
        const int channel = header.target_channel_base + static_cast<int>(b);
        input.channel = channel < kChannelCount ? channel : -1;
        inputs.push_back(input);
    }
    // Image inputs are channels by position: black until --channel gives them a picture. An
    // IMPORTED image reads its file, beside the source, linear and clamped as ISF hosts read it.
    for (const IsfInput& image : header.inputs) {
        if (image.type != "image" && image.type != "cube") continue;
        // Past the four channels, by its own name.
        PassInput input;
        input.sampler = image.channel >= 0 ? "iChannel" + std::to_string(image.channel) : image.name;
        input.channel = image.channel;
        if (!image.path.empty()) {
            input.label = "IMPORTED '" + image.name + "'";
            input.image = is_absolute_path(image.path) ? image.path : folder_of(file) + image.path;
            input.vflip = true;
        }
        if (image.type == "cube") {
            input.cube = true;
            input.filter = ChannelFilter::mipmap;
            for (const std::string& face : image.faces)
                input.cube_faces.push_back(is_absolute_path(face) ? face : folder_of(file) + face);
        }
        inputs.push_back(input);
    }
    // Sound inputs read the sound heard, by their own names.
    for (const IsfInput& sound : header.inputs) {
        if (sound.type != "audio" && sound.type != "audioFFT") continue;
        PassInput input;
        input.sampler = sound.name;
        input.sound = sound.type == "audio" ? SoundInput::waveform : SoundInput::spectrum;
        input.sound_width = sound.width;
        inputs.push_back(input);
    }
    AssembledSource source;
    if (!append_with_includes(file, text, include_dirs, &source, error)) return false;
    for (size_t i = 1; i < source.files.size(); ++i) set->files.push_back(source.files[i]);
    // Sizes are read at the inputs' defaults here, to refuse one that can never be read; a
    // frame reads them at the controls' values.
    const IsfValueOf defaults = isf_default_values(header);
    // The author's code, after the header, without comments.
    const size_t header_end = text.find("*/");
    const std::string code =
        without_comments(header_end == std::string::npos ? "" : text.substr(header_end + 2));
    // A source without PASSES (one that imports images) is one pass drawing the output.
    std::vector<IsfPass> passes = header.passes;
    if (passes.empty()) passes.push_back(IsfPass{});
    for (size_t p = 0; p < passes.size(); ++p) {
        const IsfPass& isf = passes[p];
        int size = 0;
        std::string problem;
        for (const std::string& expression : {isf.width, isf.height})
            if (!expression.empty() && !isf_pass_size(expression, 1280, 720, defaults, &size, &problem)) {
                *error = file + ":" + std::to_string(header.line) + ":" + std::to_string(header.column) +
                         ": error: pass " + std::to_string(p) + ": " + problem;
                return false;
            }
        PassSource pass;
        pass.name = isf.target.empty() ? "pass " + std::to_string(p) : isf.target;
        pass.file = file;
        pass.target = isf.buffer;
        pass.width = with_unread_inputs(isf.width, header, code);
        pass.height = with_unread_inputs(isf.height, header, code);
        pass.inputs = inputs;
        pass.source = source;
        pass.options.isf_pass = static_cast<int>(p);
        pass.options.keep_alpha = isf.buffer >= 0;
        pass.persistent = isf.persistent;
        pass.float_buffer = isf.float_buffer;
        if (!vertex_file.empty()) {
            pass.options.own_vertex = true;
            pass.vertex_file = vertex_file;
            pass.vertex = vertex;
            pass.vertex_prelude =
                isf_prelude(header, static_cast<int>(p), IsfStage::vertex, without_comments(vertex));
        }
        set->passes.push_back(pass);
    }
    return true;
}
