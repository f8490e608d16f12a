// Snapshots from the window. The shader's image is read from the back buffer before the UI
// is drawn over it, so it is exactly what the shader drew, and the time printed is the very
// value the shader was given.
#include "app/snapshot.h"

#include "app/command_line.h"
#include "app/headless.h"
#include "app/png_file.h"
#include "controls/shader_keyboard.h"
#include "platform/local_date.h"
#include "platform/shell_quote.h"
#include "platform/standard_streams.h"
#include "render/channels.h"
#include "render/own_uniforms.h"
#include "render/passes.h"
#include "render/shader_inputs.h"
#include "render/shader_program.h"
#include "render/window_image.h"
#include "source/source_files.h"
#include "source/uniform_contract.h"

#include <GL/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

// All mutable state of this file.
static bool g_snapshot_asked = false;

void check_snapshot_key() {
    if (!ImGui::GetIO().WantTextInput && own_key_pressed(kSnapshotKey, false))
        g_snapshot_asked = true;
}

// A number as --set reads it back to the same float.
static std::string float_text(float value) {
    char text[32];
    snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string render_command_line(const std::string& path, double time_ms, int width, int height,
                                 const ShaderParams& params, const float resolution[2],
                                 const LocalDate* date, const ShotReplay* replay, int samples) {
    char time_text[40];
    snprintf(time_text, sizeof time_text, "%.17g", replay ? replay->first_ms : time_ms);
    std::vector<std::string> words = {"orvalis", "--render", path, "--time", time_text, "--size",
                                      std::to_string(width) + "x" + std::to_string(height)};
    if (replay) {
        // The shot as the one frame of a sequence that starts where the window's did: the
        // frames before it are replayed, each advancing the buffers as the window's did.
        char fps_text[40];
        snprintf(fps_text, sizeof fps_text, "%.17g", replay->fps);
        words.insert(words.end(), {"--fps", fps_text, "--first-frame",
                                   std::to_string(replay->frames), "--frames", "1"});
    }
    // A render's resolution is its size; the window's may differ (it stays 1280 x 720 when
    // the window is resized), and then it is given as it was.
    if (resolution[0] != static_cast<float>(width) || resolution[1] != static_cast<float>(height))
        words.insert(words.end(), {"--set", "resolution=" + float_text(resolution[0]) + "," +
                                                float_text(resolution[1])});
    if (date) {
        // A render's date follows its time from --date: the one that reads the shot's date
        // at the shot's time.
        const LocalDate start = date_after(*date, -time_ms / 1000.0);
        char text[48];
        const long long ms = static_cast<long long>(start.seconds * 1000.0);  // below a day
        snprintf(text, sizeof text, "%04d-%02d-%02dT%02lld:%02lld:%02lld.%03lld", start.year,
                 start.month, start.day, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
        words.insert(words.end(), {"--date", text});
    }
    ShaderParams current = params, defaults;
    for (const UniformEntry& entry : kUniformContract) {
        if (entry.source != UniformSource::param) continue;
        std::string values;
        bool changed = false;
        for (int i = 0; i < entry.components; ++i) {
            if (entry.type == GL_INT) {
                const int32_t value = static_cast<const int32_t*>(entry.field(current))[i];
                changed = changed || value != static_cast<const int32_t*>(entry.field(defaults))[i];
                values += std::to_string(value);
            } else {
                const float value = static_cast<const float*>(entry.field(current))[i];
                changed = changed || value != static_cast<const float*>(entry.field(defaults))[i];
                values += (i ? "," : "") + float_text(value);
            }
        }
        if (changed) {
            words.push_back("--set");
            words.push_back(std::string(entry.name) + "=" + values);
        }
    }
    // The shader's own uniforms that are not at their defaults.
    for (const OwnUniform& uniform : g_own_uniforms) {
        if (std::equal(uniform.value, uniform.value + uniform.shape.components, uniform.defaults))
            continue;
        words.push_back("--set");
        words.push_back(uniform.name + "=" + format_uniform_value(uniform.shape, uniform.value));
    }
    // A held image refined by its samples is rendered with as many.
    if (samples > 1) words.insert(words.end(), {"--samples", std::to_string(samples)});
    for (int n = 0; n < kChannelCount; ++n) {
        if (g_channel_option[n].empty()) continue;
        words.push_back("--channel");
        words.push_back(std::to_string(n) + "=" + g_channel_option[n]);
    }
    // The shader, when it is not the default one (after "--" when it looks like an option).
    if (g_shader_file != kDefaultShaderFile) {
        if (g_shader_file[0] == '-') words.push_back("--");
        words.push_back(g_shader_file);
    }
    // Paths are the user's: quoted, the line runs as printed in a shell and runs nothing else.
    return shell_command_line(words);
}

// For a set whose buffers keep state, what the shot's image rests on: the frames drawn into
// them since they were zero and the rate they came at, which the line replays (true). When
// no replay can remake them, *differs says plainly why the line's image differs.
static bool shot_replay(ShotReplay* replay, std::string* differs) {
    if (!multipass() || !passes_keep_state()) return false;
    const PassesHistory history = passes_history();
    const std::string fixed = "the buffers keep state, and this line replays them from t = 0 "
                              "at 60 frames a second to the same moment: ";
    if (history.started && history.first_frame != 0) {
        *differs = fixed + "the window's started again at frame " +
                   std::to_string(history.first_frame) +
                   " (after a resize or a rebuild), so its image differs";
        return false;
    }
    if (!history.started || !history.last_advanced) {
        *differs = fixed + "the window's stood still while time was held, so its image differs";
        return false;
    }
    if (history.last_frame == 0) return false;  // the first frame: the moment alone
    const double span = history.last_ms - history.first_ms;
    const double fps = span > 0 ? static_cast<double>(history.last_frame) * 1000.0 / span : 0.0;
    if (!(fps > 0) || fps > 1000.0) {
        *differs = fixed + "the window's time did not run on with its frames (held or "
                           "stepped), so its image differs";
        return false;
    }
    replay->frames = history.last_frame;
    replay->first_ms = history.first_ms;
    replay->fps = fps;
    return true;
}

// The first shot-NNNN.png that is not there yet.
static std::string new_snapshot_name() {
    char name[32];
    for (int number = 1; number < 100000; ++number) {
        snprintf(name, sizeof name, "shot-%04d.png", number);
        struct stat info {};
        if (stat(name, &info) != 0) return name;
    }
    return "";
}

void take_snapshot_if_asked(const ShaderParams& params, int width, int height) {
    if (!g_snapshot_asked) return;
    g_snapshot_asked = false;
    if (width <= 0 || height <= 0) return;
    // The date the shader read in this frame, near enough (it reads the clock at its upload).
    const LocalDate shot_date = local_date();
    const bool date_input = program_reads_date();
    const std::string path = new_snapshot_name();
    if (path.empty()) {
        print_text(stderr, "orvalis: shot-0001.png to shot-99999.png are all taken: nothing saved\n");
        return;
    }
    std::vector<unsigned char> bottom_up(static_cast<size_t>(width) * 3 * static_cast<size_t>(height));
    std::vector<unsigned char> rgb(bottom_up.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
    flip_rows(bottom_up.data(), width, height, rgb.data());
    OutputFile output;
    if (!open_png_file(path, &output) || !write_png_file(&output, rgb.data(), width, height))
        return;
    std::string differs;
    ShotReplay replay;
    const bool replayed = shot_replay(&replay, &differs);
    // The samples the held image shows averaged: a render takes at most kMostRenderSamples.
    const int samples = window_refining() ? std::min(window_samples(), kMostRenderSamples) : 1;
    if (window_refining() && window_samples() > kMostRenderSamples) {
        if (!differs.empty()) differs += "; ";
        differs += "the image averages " + std::to_string(window_samples()) + " samples, a render at most " +
                   std::to_string(kMostRenderSamples);
    }
    print_text(stdout, "%s\n  %s\n", path.c_str(),
               render_command_line(path, g_frame_inputs.time_ms, width, height, params,
                                   g_frame_inputs.resolution, date_input ? &shot_date : nullptr,
                                   replayed ? &replay : nullptr, samples)
                   .c_str());
    if (!differs.empty()) print_text(stdout, "  (%s)\n", differs.c_str());
    fflush(stdout);
}
