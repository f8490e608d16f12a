// Reading a shader set: which form a file is in, and the plain case of one image pass.
#include "source/shader_loader.h"

#include "source/pass_forms.h"

#include <cctype>

// True when name ends with the extension (given with its dot), in any case.
static bool has_extension(const std::string& name, const char* extension) {
    const std::string ext(extension);
    if (name.size() < ext.size()) return false;
    for (size_t i = 0; i < ext.size(); ++i)
        if (tolower(static_cast<unsigned char>(name[name.size() - ext.size() + i])) != ext[i])
            return false;
    return true;
}

bool is_shader_set(const std::string& file, const std::string& text) {
    return has_extension(file, ".json") || is_isf_passes(file, text) || is_vscode_passes(text) ||
           is_glslviewer_buffers(file, text) || is_fragmentarium_set(file, text);
}

bool load_shader_set(const std::string& file, const std::string& text,
                     const std::vector<std::string>& include_dirs, ShaderSet* set,
                     std::string* error) {
    *set = ShaderSet{};
    set->files.push_back(file);
    if (has_extension(file, ".json")) return load_shadertoy_json(file, text, include_dirs, set, error);
    if (is_isf_passes(file, text)) return load_isf_passes(file, text, include_dirs, set, error);
    if (is_vscode_passes(text)) return load_vscode_passes(file, text, include_dirs, set, error);
    if (is_glslviewer_buffers(file, text))
        return load_glslviewer_buffers(file, text, include_dirs, set, error);
    if (is_fragmentarium_set(file, text))
        return load_fragmentarium_set(file, text, include_dirs, set, error);

    // One image pass; its "#iChannelN" images are the channels' business, as always.
    PassSource pass;
    pass.name = "Image";
    pass.file = file;
    if (has_includes(text)) {
        if (!append_with_includes(file, text, include_dirs, &pass.source, error)) return false;
        for (size_t i = 1; i < pass.source.files.size(); ++i)
            set->files.push_back(pass.source.files[i]);
    } else {
        pass.source.text = text;
        pass.source.files.push_back(file);
    }
    set->multipass = false;
    set->passes.push_back(pass);
    if (defines_main_sound(text)) {
        // Its sound is its own text again, compiled for mainSound.
        set->has_sound = true;
        set->sound = pass;
        set->sound.name = "Sound";
        set->sound.options.sound = true;
    }
    return true;
}

