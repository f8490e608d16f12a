// Source preparation of every dialect: the first byte picks the options of a pass (buffer,
// Shadertoy's form and inputs, sound, cube face, ISF pass, volume and cube channels), the rest
// is the source. Every place it reports (annotations, their warnings, "#iChannelN" lines) lies
// inside the source, the channel lines read alone are those of the preparation, and blanking
// comments keeps every offset.
#include "fuzz_support.h"

#include "source/dialect.h"
#include "source/source_text.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t pick = data[0], pick2 = data[1];
    const std::string source(reinterpret_cast<const char*>(data) + 2, size - 2);

    PrepareOptions options;
    options.keep_alpha = pick & 1;
    options.shadertoy_inputs = pick & 2;
    options.shadertoy_form = pick & 4;
    options.sound = pick & 8;
    options.cube_face = pick & 16;
    options.isf_pass = (pick >> 5) & 3;
    for (int i = 0; i < kChannelCount; ++i) {
        options.volume_channel[i] = pick2 & (1 << i);
        options.cube_channel[i] = pick2 & (16 << i);
    }
    options.file = "fuzz.glsl";

    const std::string blank = without_comments(source);
    fuzz_check(blank.size() == source.size(), "blanking comments changed the size");
    for (size_t i = 0; i < source.size(); ++i)
        fuzz_check(line_end_length(source, i) == line_end_length(blank, i),
                   "blanking comments moved a line end");

    const PreparedShader shader = prepare_shader(source, options);
    const std::vector<size_t> starts = line_starts(source);
    for (const Annotation& annotation : shader.annotations)
        check_position(source, starts, annotation.line, annotation.column,
                       "annotation of " + annotation.name);
    check_message_positions(shader.annotation_warnings, options.file, source);

    const PreparedShader lines = read_channel_lines(source);
    const int line_count = static_cast<int>(starts.size());
    for (int i = 0; i < kChannelCount; ++i) {
        fuzz_check(shader.channel_line[i] >= 0 && shader.channel_line[i] <= line_count,
                   "channel line outside the source");
        fuzz_check(lines.channel_line[i] == shader.channel_line[i] &&
                       lines.channel_path[i] == shader.channel_path[i] &&
                       lines.channel_settings[i] == shader.channel_settings[i],
                   "channel lines read alone differ from the preparation's");
    }
    if (shader.native)
        fuzz_check(line_starts(shader.fragment).size() == static_cast<size_t>(line_count),
                   "preparing a source of the workbench's own moved its lines");
    defines_main_sound(source);
    return 0;
}
