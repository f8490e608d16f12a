// Command-line parsing: long options, each at most once (but --set), no stray operands.
#include "app/command_line.h"

#include "workbench/uniform_contract.h"

#include <cerrno>
#include <cfloat>  // Required for: FLT_MAX
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

const char* const kUsage =
    "usage: orvalis [--watch] [--channel N=IMAGE.png]...\n"
    "       orvalis --check [FILE] [--channel N=IMAGE.png]...\n"
    "       orvalis --render OUT.png [--time MS] [--size WIDTHxHEIGHT] [--set NAME=VALUE]...\n"
    "               [--channel N=IMAGE.png]...\n"
    "       orvalis --help | --version\n"
    "\n"
    "Opens the shader workbench on shader.fs in the working directory.\n"
    "  --watch     also rebuild the shader whenever shader.fs is saved\n"
    "  --check     build FILE (default shader.fs) without a window and print its errors and\n"
    "              warnings as FILE:LINE:COLUMN: lines; exit 0 when it builds, 1 when not\n"
    "              (--check and --render: 2 when shader.fs cannot be read, 3 when there is\n"
    "              no OpenGL context)\n"
    "  --render    render one frame of shader.fs without a window into the PNG file OUT.png:\n"
    "              t is MS (default 0), the size 1280x720 unless given, and resolution that\n"
    "              size (so the image is scaled, not cut); the other uniforms at the\n"
    "              workbench's defaults unless set (--set beat=4, --set camera_pos=0.1,0,0.2)\n"
    "  --channel   give Shadertoy's iChannelN (N 0 to 3) the PNG image, in every mode\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n";

const char* const kVersionText = "orvalis " ORVALIS_VERSION "\n";

// The whole of text as a finite number; false when it is not one.
static bool parse_number(const std::string& text, double* value) {
    if (text.empty() || isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    *value = strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(*value);
}

// Splits text at commas.
static std::vector<std::string> split_commas(const std::string& text) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ',') parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

// Applies "NAME=VALUE" to params; returns what is wrong, or "" when it applied.
static std::string apply_set(const std::string& assignment, ShaderParams& params) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) return "--set needs NAME=VALUE, not " + assignment;
    const std::string name = assignment.substr(0, equals);
    const UniformEntry* entry = find_uniform(name.c_str());
    if (!entry) return "--set: no uniform named '" + name + "'";
    if (entry->source == UniformSource::time) return "--set: give t with --time MS";
    if (entry->source == UniformSource::resolution)
        return "--set: resolution is the image's size: give it with --size WIDTHxHEIGHT";
    const std::vector<std::string> parts = split_commas(assignment.substr(equals + 1));
    if (static_cast<int>(parts.size()) != entry->components)
        return "--set: " + name + " takes " + std::to_string(entry->components) +
               (entry->components == 1 ? " number" : " numbers, separated by commas");
    double values[3] = {0, 0, 0};
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!parse_number(parts[i], &values[i]))
            return "--set: '" + parts[i] + "' is not a number";
    }
    void* field = entry->field(params);
    if (entry->type == GL_INT) {
        if (values[0] != std::floor(values[0]) || values[0] < -2147483648.0 ||
            values[0] > 2147483647.0)
            return "--set: " + name + " takes a whole number, not " + parts[0];
        *static_cast<int32_t*>(field) = static_cast<int32_t>(values[0]);
    } else {
        // A finite number past the float range would become infinity in the shader.
        for (size_t i = 0; i < parts.size(); ++i)
            if (std::fabs(values[i]) > FLT_MAX)
                return "--set: '" + parts[i] + "' is too large for a float";
        for (int i = 0; i < entry->components; ++i)
            static_cast<float*>(field)[i] = static_cast<float>(values[i]);
    }
    return "";
}

// Reads "WIDTHxHEIGHT", each 1 to 16384.
static bool parse_size(const std::string& text, int* width, int* height) {
    const size_t x = text.find('x');
    double w = 0, h = 0;
    if (x == std::string::npos || !parse_number(text.substr(0, x), &w) ||
        !parse_number(text.substr(x + 1), &h))
        return false;
    if (w != std::floor(w) || h != std::floor(h) || w < 1 || h < 1 || w > 16384 || h > 16384)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

static CommandLine usage_error(const std::string& error) {
    CommandLine line;
    line.mode = RunMode::usage_error;
    line.error = error;
    return line;
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine line;
    bool options_ended = false;  // after "--" every word is an operand, and none are taken
    bool version = false, seen_time = false, seen_size = false, render_options = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool has_value = i + 1 < args.size();
        if (!options_ended && arg == "--") {
            options_ended = true;
        } else if (options_ended) {
            return usage_error("unexpected argument " + arg);
        } else if (arg == "--help" || arg == "-h") {
            line.mode = RunMode::help;  // help wins over everything else on the line
            return line;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--watch" || arg == "--check" || arg == "--render") {
            const bool again = (arg == "--watch" && line.watch) ||
                               (arg == "--check" && line.mode == RunMode::check) ||
                               (arg == "--render" && line.mode == RunMode::render);
            if (again) return usage_error(arg + " given twice");
            if (line.watch || line.mode != RunMode::workbench)
                return usage_error(arg + ": only one of --watch, --check and --render");
            if (arg == "--watch") {
                line.watch = true;
            } else if (arg == "--check") {
                line.mode = RunMode::check;
                if (has_value && args[i + 1][0] != '-') line.check_file = args[++i];
            } else {
                if (!has_value || args[i + 1][0] == '-') return usage_error("--render needs OUT.png");
                line.mode = RunMode::render;
                line.render_path = args[++i];
            }
        } else if (arg == "--channel") {
            if (!has_value) return usage_error("--channel needs N=IMAGE.png");
            const std::string& value = args[++i];
            if (value.size() < 3 || value[0] < '0' || value[0] > '3' || value[1] != '=')
                return usage_error("--channel: '" + value + "' is not N=IMAGE.png with N 0 to 3");
            std::string& channel = line.channels[value[0] - '0'];
            if (!channel.empty()) return usage_error("--channel " + value.substr(0, 1) + " given twice");
            channel = value.substr(2);
        } else if (arg == "--time" || arg == "--size" || arg == "--set") {
            if (!has_value) return usage_error(arg + " needs a value");
            const std::string& value = args[++i];
            render_options = true;
            if (arg == "--time") {
                if (seen_time) return usage_error("--time given twice");
                seen_time = true;
                if (!parse_number(value, &line.time_ms) || line.time_ms < 0 ||
                    line.time_ms > 4294967295.0)
                    return usage_error("--time: '" + value + "' is not a number of milliseconds");
            } else if (arg == "--size") {
                if (seen_size) return usage_error("--size given twice");
                seen_size = true;
                if (!parse_size(value, &line.width, &line.height))
                    return usage_error("--size: '" + value + "' is not WIDTHxHEIGHT (1 to 16384)");
            } else {
                const std::string wrong = apply_set(value, line.params);
                if (!wrong.empty()) return usage_error(wrong);
            }
        } else if (arg[0] == '-' && arg.size() > 1) {
            return usage_error("unknown option " + arg);
        } else {
            return usage_error("unexpected argument " + arg);
        }
    }
    if (render_options && line.mode != RunMode::render)
        return usage_error("--time, --size and --set go with --render");
    if (version) line.mode = RunMode::version;
    return line;
}
