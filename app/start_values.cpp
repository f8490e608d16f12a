#include "app/start_values.h"

#include "controls/saved_values.h"
#include "platform/standard_streams.h"
#include "render/own_uniforms.h"

#include <cstdio>
#include <sys/stat.h>  // Required for: stat()

// The preset the window opens with when none is asked for: the source's "Default" block, as
// Fragmentarium opens its files, unless the shader has a values file (what was saved wins).
static std::string window_start_preset(const CommandLine& line) {
    if (line.mode != RunMode::workbench) return "";
    bool has_default = false;
    for (const Preset& preset : g_source_presets) has_default = has_default || preset.name == "Default";
    struct stat info {};
    if (!has_default || stat(values_file_of(line.shader_file).c_str(), &info) == 0) return "";
    return "Default";
}

int apply_start_values(const CommandLine& line) {
    const std::string preset = line.preset.empty() ? window_start_preset(line) : line.preset;
    if (!preset.empty()) {
        ValueTexts values;
        std::string error;
        if (!find_preset(line.shader_file, preset, &values, &error)) {
            print_usage_error(error);
            return 2;
        }
        // A preset may name uniforms another version of the shader had: those are passed
        // over; a value that no longer fits its uniform is said and left at the default.
        std::vector<std::string> wrong;
        apply_values(values, true, &wrong);
        for (const std::string& what : wrong)
            print_text(stderr, "orvalis: --preset %s: warning: %s\n", preset.c_str(), what.c_str());
    }
    for (const auto& set : line.uniform_sets) {
        std::string error;
        if (set_own_uniform(set.first, set.second, &error)) continue;
        print_usage_error(error);
        return 2;
    }
    // What the window starts from is no change of the user's: the values file keeps what it
    // holds until a control is changed.
    take_starting_values();
    return -1;
}
