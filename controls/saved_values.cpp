// The values file: read once when the window opens, written whole (under a temporary name put
// in place in one step) when the values change, at most every kWriteGapMs.
#include "controls/saved_values.h"

#include "platform/output_file.h"
#include "source/source_files.h"
#include "source/source_text.h"
#include "source/uniform_values.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

static const double kWriteGapMs = 300.0;

// All mutable state of this file: the file as read or last written, its text then, whether
// its current values still wait for the uniforms, when it was last written, and whether a
// failed write has been reported.
static std::string g_path;
static ValuesFile g_file;
static std::string g_written;
static bool g_values_waiting_for_uniforms = false;
static double g_last_write_ms = -1e300;
static bool g_change_waiting = false;
static bool g_write_failed = false;
// The values and presets as last looked at: a frame that changed neither costs a comparison.
static std::vector<double> g_seen_values;
static bool g_presets_changed = false;

// Whether the values differ from those seen last (which they become). A frame that changed
// nothing compares them in place.
static bool values_moved() {
    size_t at = 0;
    bool same = true;
    for (const OwnUniform& uniform : g_own_uniforms)
        for (int i = 0; i < uniform.shape.components && same; ++i, ++at)
            same = at < g_seen_values.size() && g_seen_values[at] == uniform.value[i];
    if (same && at == g_seen_values.size()) return false;
    g_seen_values.clear();
    for (const OwnUniform& uniform : g_own_uniforms)
        g_seen_values.insert(g_seen_values.end(), uniform.value, uniform.value + uniform.shape.components);
    return true;
}

ValuesFile parse_values_text(const std::string& text, const std::string& file,
                             std::vector<std::string>* warnings) {
    ValuesFile values;
    values.sections.emplace_back();
    size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string raw = text.substr(start, end - start);
        const std::string line = trimmed(raw);
        start = end + 1;
        if (line.empty()) continue;
        ValueLine value;
        if (line[0] == '#') {
            value.kept = raw;  // a comment: kept, not warned about
        } else if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
            values.sections.push_back(ValueSection{trimmed(line.substr(1, line.size() - 2)), {}});
            continue;
        } else if (!split_value_line(line, &value.name, &value.value)) {
            value = ValueLine{};
            value.kept = raw;
            if (warnings)
                warnings->push_back(file + ":" + std::to_string(number) +
                                    ": warning: not a \"name = value\" line; kept as it is");
        }
        values.sections.back().lines.push_back(value);
    }
    return values;
}

std::string format_values_text(const ValuesFile& values) {
    std::string text;
    for (const ValueSection& section : values.sections) {
        if (!section.preset.empty()) text += (text.empty() ? "[" : "\n[") + section.preset + "]\n";
        for (const ValueLine& line : section.lines)
            text += line.name.empty() ? line.kept + "\n" : line.name + " = " + line.value + "\n";
    }
    return text;
}

std::string values_file_of(const std::string& shader_file) { return shader_file + ".values"; }

// Reads a values file; a missing one is an empty file. Warnings and failures go to stderr.
static ValuesFile read_values_file(const std::string& path, bool warn) {
    std::error_code ignored;
    std::string text, error;
    if (std::filesystem::exists(path, ignored) && !read_text_file(path, &text, &error))
        fprintf(stderr, "orvalis: %s\n", error.c_str());
    std::vector<std::string> warnings;
    ValuesFile values = parse_values_text(text, path, &warnings);
    if (warn)
        for (const std::string& warning : warnings) fprintf(stderr, "%s\n", warning.c_str());
    return values;
}

static ValueTexts texts_of(const ValueSection& section) {
    ValueTexts texts;
    for (const ValueLine& line : section.lines)
        if (!line.name.empty()) texts.emplace_back(line.name, line.value);
    return texts;
}

static const ValueSection* saved_preset(const ValuesFile& values, const std::string& name) {
    for (size_t i = 1; i < values.sections.size(); ++i)
        if (values.sections[i].preset == name) return &values.sections[i];
    return nullptr;
}

static const Preset* source_preset(const std::string& name) {
    for (const Preset& preset : g_source_presets)
        if (preset.name == name) return &preset;
    return nullptr;
}

// Names of the saved presets, then of the source's not saved over.
static std::vector<std::string> names_in(const ValuesFile& values) {
    std::vector<std::string> names;
    for (size_t i = 1; i < values.sections.size(); ++i)
        if (std::find(names.begin(), names.end(), values.sections[i].preset) == names.end())
            names.push_back(values.sections[i].preset);
    for (const Preset& preset : g_source_presets)
        if (std::find(names.begin(), names.end(), preset.name) == names.end())
            names.push_back(preset.name);
    return names;
}

bool find_preset(const std::string& shader_file, const std::string& name, ValueTexts* values,
                 std::string* error) {
    const ValuesFile file = read_values_file(values_file_of(shader_file), false);
    if (const ValueSection* saved = saved_preset(file, name)) {
        *values = texts_of(*saved);
        return true;
    }
    if (const Preset* preset = source_preset(name)) {
        *values = preset->values;
        return true;
    }
    const std::vector<std::string> names = names_in(file);
    *error = "--preset: no preset named '" + name + "'" +
             (names.empty() ? " (the shader has none)" : " (there are " + names_list(names) + ")");
    return false;
}

// Prints what is wrong with the values of a line set.
static void report_wrong(const std::vector<std::string>& wrong) {
    for (const std::string& what : wrong)
        fprintf(stderr, "%s: warning: %s\n", g_path.c_str(), what.c_str());
}

void open_saved_values(const std::string& shader_file) {
    g_path = values_file_of(shader_file);
    g_file = read_values_file(g_path, true);
    g_written = format_values_text(g_file);
    g_values_waiting_for_uniforms = true;
    keep_saved_values(0.0);
}

// The file with the current values: lines of the uniforms the shader has are replaced by
// their values when they differ from the defaults (and dropped when not), in place; other
// lines stay; values of uniforms not yet in the file follow.
static ValuesFile with_current_values() {
    ValuesFile values = g_file;
    std::vector<ValueLine> lines;
    std::vector<bool> written(g_own_uniforms.size(), false);
    // An event's button holds nothing to keep.
    auto differs = [](const OwnUniform& uniform) {
        return !uniform.event && !std::equal(uniform.value, uniform.value + uniform.shape.components, uniform.defaults);
    };
    for (const ValueLine& line : values.sections[0].lines) {
        size_t index = 0;
        while (index < g_own_uniforms.size() && (line.name.empty() || g_own_uniforms[index].name != line.name))
            ++index;
        if (index == g_own_uniforms.size()) {
            lines.push_back(line);
        } else if (!written[index] && differs(g_own_uniforms[index])) {
            const OwnUniform& uniform = g_own_uniforms[index];
            lines.push_back(ValueLine{uniform.name, format_uniform_value(uniform.shape, uniform.value), ""});
            written[index] = true;
        }
    }
    for (size_t i = 0; i < g_own_uniforms.size(); ++i)
        if (!written[i] && differs(g_own_uniforms[i]))
            lines.push_back(ValueLine{g_own_uniforms[i].name,
                                      format_uniform_value(g_own_uniforms[i].shape, g_own_uniforms[i].value), ""});
    values.sections[0].lines = lines;
    return values;
}

void keep_saved_values(double now_ms, bool force) {
    if (g_path.empty()) return;
    if (g_values_waiting_for_uniforms) {
        if (g_own_uniforms.empty()) return;  // the current values wait for a build that has some
        std::vector<std::string> wrong;
        apply_values(texts_of(g_file.sections[0]), false, &wrong);
        report_wrong(wrong);
        g_values_waiting_for_uniforms = false;
        // Only a change from here on is written: the file is not rewritten for being read.
        g_written = format_values_text(with_current_values());
    }
    const bool moved = values_moved() || g_presets_changed;
    g_presets_changed = false;
    if (!moved && !g_change_waiting && !force) return;
    const ValuesFile values = with_current_values();
    const std::string text = format_values_text(values);
    g_change_waiting = text != g_written;
    if (!g_change_waiting || (!force && now_ms - g_last_write_ms < kWriteGapMs && now_ms >= g_last_write_ms))
        return;
    g_last_write_ms = now_ms;
    OutputFile output;
    errno = 0;
    bool written = output_file_open(g_path, &output, false);
    if (written) {
        written = fwrite(text.data(), 1, text.size(), output.file) == text.size();
        if (written) written = output_file_finish(&output);
        else output_file_abandon(&output);
    }
    if (!written) {
        // Said once; the values stay in the window and the next change tries again.
        if (!g_write_failed)
            fprintf(stderr, "orvalis: cannot write %s: %s\n", g_path.c_str(),
                    errno ? strerror(errno) : "write error");
        g_write_failed = true;
        g_change_waiting = false;
        return;
    }
    g_write_failed = false;
    g_file = values;
    g_written = text;
    g_change_waiting = false;
}

bool saved_values_waiting() { return g_change_waiting; }

std::vector<std::string> preset_names() { return names_in(g_file); }

bool apply_preset(const std::string& name) {
    if (const ValueSection* saved = saved_preset(g_file, name)) {
        apply_values(texts_of(*saved), true, nullptr);
        return true;
    }
    if (const Preset* preset = source_preset(name)) {
        apply_values(preset->values, true, nullptr);
        return true;
    }
    return false;
}

void save_preset(const std::string& name) {
    ValueSection section{name, {}};
    for (const OwnUniform& uniform : g_own_uniforms)
        section.lines.push_back(ValueLine{uniform.name, format_uniform_value(uniform.shape, uniform.value), ""});
    for (size_t i = 1; i < g_file.sections.size(); ++i)
        if (g_file.sections[i].preset == name) {
            g_file.sections[i] = section;
            g_presets_changed = true;
            return;
        }
    g_file.sections.push_back(section);
    g_presets_changed = true;
}

bool delete_preset(const std::string& name) {
    for (size_t i = 1; i < g_file.sections.size(); ++i)
        if (g_file.sections[i].preset == name) {
            g_file.sections.erase(g_file.sections.begin() + static_cast<long>(i));
            g_presets_changed = true;
            return true;
        }
    return false;
}
