#include "app/start_values.h"

#include "controls/saved_values.h"
#include "platform/standard_streams.h"
#include "render/own_uniforms.h"

#include <cstdio>

int apply_start_values(const CommandLine& line) {
    if (!line.preset.empty()) {
        ValueTexts values;
        std::string error;
        if (!find_preset(line.shader_file, line.preset, &values, &error)) {
            print_usage_error(error);
            return 2;
        }
        // A preset may name uniforms another version of the shader had: those are passed
        // over; a value that no longer fits its uniform is said and left at the default.
        std::vector<std::string> wrong;
        apply_values(values, true, &wrong);
        for (const std::string& what : wrong)
            print_text(stderr, "orvalis: --preset %s: warning: %s\n", line.preset.c_str(), what.c_str());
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
