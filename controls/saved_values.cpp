// The values file: read once when the window opens; when the window changes a value or a
// preset, at most every kWriteGapMs, read again under the writers' lock, given this window's
// changes and written whole (under a temporary name put in place in one step).
#include "controls/saved_values.h"

#include "platform/output_file.h"
#include "platform/regular_file.h"
#include "platform/standard_streams.h"
#include "source/source_text.h"
#include "source/uniform_values.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

const long kLargestValuesFile = 1024 * 1024;
static const double kWriteGapMs = 300.0;
// How long a write waits for another window's: a frame, at most; the last write, longer.
static const int kLockWaitMs = 50;
static const int kClosingLockWaitMs = 2000;
// How often the leftovers of killed writers are looked for beside the file.
static const double kLeftoversGapMs = 60000.0;

// A preset this window saved (its section) or deleted.
struct PresetChange {
    std::string name;
    bool deleted;
    ValueSection section;
};

// All mutable state of this file: the file as read or last written, whether its current
// values still wait for the uniforms, when it was last written and its folder last cleaned,
// whether changes wait for their write, which failures have been said, what the window
// changed since the file was read or written, the uniforms and values as last looked at, and
// the preset names offered.
static std::string g_path;
static ValuesFile g_file;
static bool g_values_waiting_for_uniforms = false;
static double g_last_write_ms = -1e300;
static double g_last_cleaning_ms = -1e300;
static bool g_change_waiting = false;
static bool g_write_failed = false;
static bool g_said_not_regular = false;
static bool g_said_too_large = false;
static bool g_said_unreadable = false;
static std::vector<std::string> g_changed_names;
static std::vector<PresetChange> g_preset_changes;
// The values as doubles, whatever the uniforms hold: every float and int is one exactly.
static unsigned long long g_seen_listing = 0;  // the listing of the uniforms seen
static std::vector<std::string> g_seen_names;
static std::vector<GLenum> g_seen_types;
static std::vector<double> g_seen_values;
static std::vector<std::string> g_preset_names;
static std::vector<std::string> g_preset_names_source;  // the source's presets they were made with
static bool g_preset_names_stale = true;

// ---- the text ----------------------------------------------------------------------------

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
        } else if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            // A header with no name starts a section all the same: its lines are no preset's,
            // and stay under it.
            const std::string name = trimmed(line.substr(1, line.size() - 2));
            values.sections.push_back(ValueSection{name, {}, line});
            if (name.empty() && warnings)
                warnings->push_back(file + ":" + std::to_string(number) +
                                    ": warning: a preset with no name; kept as it is, offered nowhere");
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
    for (size_t i = 0; i < values.sections.size(); ++i) {
        const ValueSection& section = values.sections[i];
        if (i > 0) {
            if (!text.empty()) text += "\n";
            text += (section.header.empty() ? "[" + section.preset + "]" : section.header) + "\n";
        }
        for (const ValueLine& line : section.lines)
            text += line.name.empty() ? line.kept + "\n" : line.name + " = " + line.value + "\n";
    }
    return text;
}

std::string values_file_of(const std::string& shader_file) { return shader_file + ".values"; }

// ---- reading the file --------------------------------------------------------------------

// What reading a values file found.
enum ValuesRead { kValuesRead, kValuesMissing, kValuesNotRegular, kValuesTooLarge, kValuesUnreadable };

// Reads the values file at path whole: only a regular file, never blocking, and never one
// larger than kLargestValuesFile (also when it grows while read). errno says why when unreadable.
static ValuesRead read_values_text(const std::string& path, std::string* text) {
    text->clear();
    bool not_regular = false;
    FILE* file = open_regular_file(path.c_str(), &not_regular);
    if (!file) return not_regular ? kValuesNotRegular : errno == ENOENT ? kValuesMissing : kValuesUnreadable;
    char buffer[65536];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0 &&
           text->size() <= static_cast<size_t>(kLargestValuesFile))
        text->append(buffer, got);
    const bool failed = ferror(file) != 0;
    const int error = errno;
    fclose(file);
    if (text->size() > static_cast<size_t>(kLargestValuesFile)) {
        text->clear();
        return kValuesTooLarge;
    }
    if (failed) {
        text->clear();
        errno = error;
        return kValuesUnreadable;
    }
    return kValuesRead;
}

// Says, once for each kind, why a values file is neither read nor written.
static void say_refused(const std::string& path, ValuesRead read, int error) {
    if (read == kValuesNotRegular && !g_said_not_regular) {
        print_text(stderr, "orvalis: %s: not a regular file; values are neither read from it nor written to it\n",
                   path.c_str());
        g_said_not_regular = true;
    } else if (read == kValuesTooLarge && !g_said_too_large) {
        print_text(stderr,
                   "orvalis: %s: larger than %ld KB, far more than values take; it is neither read nor "
                   "written over\n",
                   path.c_str(), kLargestValuesFile / 1024);
        g_said_too_large = true;
    } else if (read == kValuesUnreadable && !g_said_unreadable) {
        print_text(stderr, "orvalis: cannot read %s: %s; it is not written over\n", path.c_str(),
                   strerror(error));
        g_said_unreadable = true;
    }
}

// Reads a values file; a missing one, or one that cannot be read (said), is an empty file.
static ValuesFile read_values_file(const std::string& path, bool warn) {
    std::string text;
    const ValuesRead read = read_values_text(path, &text);
    say_refused(path, read, errno);
    std::vector<std::string> warnings;
    ValuesFile values = parse_values_text(text, path, &warnings);
    if (warn)
        for (const std::string& warning : warnings) print_text(stderr, "%s\n", warning.c_str());
    return values;
}

// ---- presets -----------------------------------------------------------------------------

static ValueTexts texts_of(const ValueSection& section) {
    ValueTexts texts;
    for (const ValueLine& line : section.lines)
        if (!line.name.empty()) texts.emplace_back(line.name, line.value);
    return texts;
}

// The saved preset of that name, or null; a section with no name is none.
static ValueSection* saved_preset(ValuesFile& values, const std::string& name) {
    for (size_t i = 1; i < values.sections.size(); ++i)
        if (!name.empty() && values.sections[i].preset == name) return &values.sections[i];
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
        if (!values.sections[i].preset.empty()) names.push_back(values.sections[i].preset);
    for (const Preset& preset : g_source_presets) names.push_back(preset.name);
    // Each name once, where it first comes.
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (const std::string& name : names)
        if (seen.insert(name).second) unique.push_back(name);
    return unique;
}

bool find_preset(const std::string& shader_file, const std::string& name, ValueTexts* values,
                 std::string* error) {
    ValuesFile file = read_values_file(values_file_of(shader_file), false);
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

const std::vector<std::string>& preset_names() {
    // The source's presets change with a build; the saved ones when this file changes them.
    bool same_source = g_preset_names_source.size() == g_source_presets.size();
    for (size_t i = 0; same_source && i < g_source_presets.size(); ++i)
        same_source = g_preset_names_source[i] == g_source_presets[i].name;
    if (g_preset_names_stale || !same_source) {
        g_preset_names = names_in(g_file);
        g_preset_names_source.clear();
        for (const Preset& preset : g_source_presets) g_preset_names_source.push_back(preset.name);
        g_preset_names_stale = false;
    }
    return g_preset_names;
}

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

// Notes a preset saved or deleted, in place of an earlier change of the same name.
static void note_preset_change(const PresetChange& change) {
    g_preset_changes.erase(std::remove_if(g_preset_changes.begin(), g_preset_changes.end(),
                                          [&](const PresetChange& c) { return c.name == change.name; }),
                           g_preset_changes.end());
    g_preset_changes.push_back(change);
    g_preset_names_stale = true;
    g_change_waiting = true;
}

// Saves or deletes a preset in values: a saved one takes the place of the first of its name.
static void change_preset(ValuesFile* values, const PresetChange& change) {
    for (size_t i = 1; i < values->sections.size(); ++i)
        if (values->sections[i].preset == change.name) {
            if (change.deleted) values->sections.erase(values->sections.begin() + static_cast<long>(i));
            else values->sections[i] = change.section;
            return;
        }
    if (!change.deleted) values->sections.push_back(change.section);
}

void save_preset(const std::string& name) {
    ValueSection section{name, {}, ""};
    for (const OwnUniform& uniform : g_own_uniforms)
        section.lines.push_back(ValueLine{uniform.name, format_uniform_value(uniform.shape, uniform.value), ""});
    const PresetChange change{name, false, section};
    change_preset(&g_file, change);
    note_preset_change(change);
}

bool delete_preset(const std::string& name) {
    if (!saved_preset(g_file, name)) return false;
    const PresetChange change{name, true, ValueSection{}};
    change_preset(&g_file, change);
    note_preset_change(change);
    return true;
}

// ---- the window's changes ----------------------------------------------------------------

// Takes the uniforms and their values as they are now as those seen last.
static void see_values() {
    g_seen_listing = g_own_uniforms_listing;
    g_seen_names.clear();
    g_seen_types.clear();
    g_seen_values.clear();
    for (const OwnUniform& uniform : g_own_uniforms) {
        g_seen_names.push_back(uniform.name);
        g_seen_types.push_back(uniform.shape.type);
        g_seen_values.insert(g_seen_values.end(), uniform.value, uniform.value + uniform.shape.components);
    }
}

// Notes the uniforms whose values changed since the last frame as changed by the window. A
// frame that changed nothing compares them in place. Another set of uniforms (a rebuild) is
// no change: a uniform that stayed kept its value, and a new one starts at its default.
static void note_changed_values() {
    if (g_seen_listing != g_own_uniforms_listing) {
        // A build listed them again: the same names and types are compared by value below.
        bool same_uniforms = g_seen_names.size() == g_own_uniforms.size();
        for (size_t i = 0; same_uniforms && i < g_own_uniforms.size(); ++i)
            same_uniforms = g_seen_types[i] == g_own_uniforms[i].shape.type &&
                            g_seen_names[i] == g_own_uniforms[i].name;
        if (!same_uniforms) {
            see_values();
            return;
        }
        g_seen_listing = g_own_uniforms_listing;
    }
    size_t at = 0;
    bool moved = false;
    for (const OwnUniform& uniform : g_own_uniforms) {
        bool same = true;
        for (int i = 0; i < uniform.shape.components; ++i)
            same = same && g_seen_values[at + static_cast<size_t>(i)] == uniform.value[i];
        at += static_cast<size_t>(uniform.shape.components);
        // An event's button holds nothing to keep.
        if (same || uniform.event) continue;
        moved = true;
        if (std::find(g_changed_names.begin(), g_changed_names.end(), uniform.name) == g_changed_names.end())
            g_changed_names.push_back(uniform.name);
    }
    if (!moved) return;
    see_values();
    g_change_waiting = true;
}

void take_starting_values() { see_values(); }

// Gives values the window's changes: each changed uniform's line takes its value (the first
// line of that name; the others go), or goes when the value is the default; the presets
// saved or deleted are so. Every other line stays as it is.
static void merge_changes(ValuesFile* values) {
    std::vector<ValueLine>& lines = values->sections[0].lines;
    for (const std::string& name : g_changed_names) {
        const OwnUniform* uniform = nullptr;
        for (const OwnUniform& own : g_own_uniforms)
            if (own.name == name) uniform = &own;
        if (!uniform) continue;  // gone with a rebuild: what the file holds stays
        const int n = uniform->shape.components;
        const bool keep = !std::equal(uniform->value, uniform->value + n, uniform->defaults);
        const std::string text = format_uniform_value(uniform->shape, uniform->value);
        bool placed = false;
        for (size_t i = 0; i < lines.size();) {
            if (lines[i].name != name) {
                ++i;
            } else if (keep && !placed) {
                lines[i].value = text;
                placed = true;
                ++i;
            } else {
                lines.erase(lines.begin() + static_cast<long>(i));
            }
        }
        if (keep && !placed) lines.push_back(ValueLine{name, text, ""});
    }
    for (const PresetChange& change : g_preset_changes) change_preset(values, change);
}

// Writes text over the values file; false after saying why (once until a write succeeds).
static bool write_values_text(const std::string& text) {
    OutputFile output;
    errno = 0;
    bool written = output_file_open_regular(g_path, &output);
    if (written) {
        written = fwrite(text.data(), 1, text.size(), output.file) == text.size();
        if (written) written = output_file_finish(&output);
        else output_file_abandon(&output);
    }
    if (written) {
        g_write_failed = false;
        return true;
    }
    const int error = errno;
    if (output.not_regular) say_refused(g_path, kValuesNotRegular, 0);
    else if (!g_write_failed)
        print_text(stderr, "orvalis: cannot write %s: %s\n", g_path.c_str(),
                   error ? strerror(error) : "write error");
    g_write_failed = true;
    return false;
}

// Reads the file again and writes it back with the window's changes, under the writers' lock.
// The changes are done with when written (or when the file already holds them); they wait for
// the next try when the file cannot be read or written, or another writer held the lock.
static void write_changes(double now_ms, bool closing) {
    FolderLock lock;
    const int locked = lock_output_folder(g_path, closing ? kClosingLockWaitMs : kLockWaitMs, &lock);
    // Held by another all along: the next frame tries again; the last write goes ahead.
    if (locked == 0 && !closing) return;
    g_change_waiting = false;
    std::string text;
    const ValuesRead read = read_values_text(g_path, &text);
    if (read != kValuesRead && read != kValuesMissing) {
        say_refused(g_path, read, errno);
        unlock_output_folder(&lock);
        return;
    }
    ValuesFile values = parse_values_text(text, g_path, nullptr);
    merge_changes(&values);
    const std::string merged = format_values_text(values);
    bool done = true;
    if (merged != text && !(read == kValuesMissing && merged.empty())) {
        if (now_ms - g_last_cleaning_ms >= kLeftoversGapMs || now_ms < g_last_cleaning_ms) {
            remove_dead_writers_leftovers(g_path);
            g_last_cleaning_ms = now_ms;
        }
        done = write_values_text(merged);
    }
    unlock_output_folder(&lock);
    if (!done) return;
    g_file = values;
    g_changed_names.clear();
    g_preset_changes.clear();
    g_preset_names_stale = true;
}

// ---- the window's side -------------------------------------------------------------------

// Prints what is wrong with the values of a line set.
static void report_wrong(const std::vector<std::string>& wrong) {
    for (const std::string& what : wrong)
        print_text(stderr, "%s: warning: %s\n", g_path.c_str(), what.c_str());
}

void open_saved_values(const std::string& shader_file) {
    g_path = values_file_of(shader_file);
    g_file = read_values_file(g_path, true);
    g_preset_names_stale = true;
    g_values_waiting_for_uniforms = true;
    keep_saved_values(0.0);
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
        see_values();
    }
    note_changed_values();
    const bool pending = !g_changed_names.empty() || !g_preset_changes.empty();
    if (!pending) g_change_waiting = false;
    // A write that failed waits for the next change, or the last write.
    if (!pending || (!g_change_waiting && !force)) return;
    if (!force && now_ms - g_last_write_ms < kWriteGapMs && now_ms >= g_last_write_ms) return;
    g_last_write_ms = now_ms;
    write_changes(now_ms, force);
}

bool saved_values_waiting() { return g_change_waiting; }
