// The values file beside the shader and the presets: its text read and written back, and
// --preset in renders (a saved preset, a source's #preset block, --set over it).
#include "app/command_line.h"
#include "app/start_values.h"
#include "controls/saved_values.h"
#include "render/shader_program.h"
#include "platform/output_file.h"
#include "render/own_uniforms.h"
#include "source/uniform_values.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace {

TEST(SavedValues, TextIsReadAndWrittenBackKeepingWhatItCannotRead) {
    const std::string text =
        "# kept by hand\n"
        "gain = 0.5\n"
        "tint=0,1, 0\n"
        "this is not a value\n"
        "2x = 1\n"
        "\n"
        "[Sunset glow]\n"
        "gain = 0.75\n"
        "[Empty]\n";
    std::vector<std::string> warnings;
    const ValuesFile values = parse_values_text(text, "s.fs.values", &warnings);
    ASSERT_EQ(values.sections.size(), 3u);
    EXPECT_EQ(values.sections[1].preset, "Sunset glow");
    EXPECT_EQ(values.sections[2].preset, "Empty");
    ASSERT_EQ(values.sections[0].lines.size(), 5u);
    EXPECT_EQ(values.sections[0].lines[1].name, "gain");
    EXPECT_EQ(values.sections[0].lines[2].value, "0,1, 0");
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "s.fs.values:4: warning: not a \"name = value\" line; kept as it is",
                            "s.fs.values:5: warning: not a \"name = value\" line; kept as it is"}));
    // Written back: every line there, values in one spacing, presets after a blank line.
    EXPECT_EQ(format_values_text(values),
              "# kept by hand\ngain = 0.5\ntint = 0,1, 0\nthis is not a value\n2x = 1\n"
              "\n[Sunset glow]\ngain = 0.75\n\n[Empty]\n");
    EXPECT_EQ(format_values_text(parse_values_text(format_values_text(values), "f", nullptr)),
              format_values_text(values));
}

// A values file written back reads as what was written, whatever its lines held: Fragmentarium's
// "Locked" words after a value are all dropped when it is read, not one at each reading.
TEST(SavedValues, WhatIsWrittenReadsBackTheSame) {
    const char* const texts[] = {
        "gain = 0.5 Locked Locked NotLocked\n",
        "gain = n = 1 NotLocked Locked\n[P]\ntint = 0,1,0 Locked NotLocked Locked\n",
        "gain = 0.5\r\n[ Spaced ]\n[]\nx\n",
    };
    for (const char* text : texts) {
        const std::string written = format_values_text(parse_values_text(text, "f", nullptr));
        EXPECT_EQ(format_values_text(parse_values_text(written, "f", nullptr)), written) << text;
    }
    std::string name, value;
    ASSERT_TRUE(split_value_line("gain = 0.5 Locked NotLocked", &name, &value));
    EXPECT_EQ(value, "0.5");
}

// Red the gain, green tint's g; the source offers the preset "Bright".
const char kPresetShader[] =
    "#version 120\n"
    "uniform float gain; slider[0,0.25,1]\n"
    "uniform vec3 tint; color[0,0,0]\n"
    "#preset Bright\n"
    "gain = 1\n"
    "tint = 0,1,0 NotLocked\n"
    "#endpreset\n"
    "void main() { gl_FragColor = vec4(gain, tint.g, 0.0, 1.0); }\n";

TEST(SavedValues, APresetHeaderWithNoNameKeepsItsLinesUnderIt) {
    // Lines under "[ ]" or "[]" are no preset's: written back under the header as it was, never
    // joined to the preset before it, and offered nowhere.
    const std::string text = "[A]\ngain = 0.1\n\n[ ]\ntint = 0,0,1\n\n[]\ngain = 1\n";
    std::vector<std::string> warnings;
    const ValuesFile values = parse_values_text(text, "f", &warnings);
    ASSERT_EQ(values.sections.size(), 4u);
    EXPECT_EQ(values.sections[1].lines.size(), 1u);
    EXPECT_EQ(values.sections[2].preset, "");
    EXPECT_EQ(values.sections[2].lines[0].name, "tint");
    EXPECT_EQ(format_values_text(values), text);
    EXPECT_EQ(warnings, (std::vector<std::string>{"f:4: warning: a preset with no name; kept as it is, offered nowhere",
                                                  "f:7: warning: a preset with no name; kept as it is, offered nowhere"}));
}

TEST(SavedValues, PresetsReachTheRender) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", kPresetShader);
    // The file's current values are the window's: a render starts from the defaults.
    write_file(dir + "/shader.fs.values",
               "gain = 0.5\n[Half]\ngain = 0.5\ntint = 0,0.5,0\n[Wrong]\ngain = loud\nother = 1\n[ ]\ntint = 1,1,1\n");
    struct Case {
        std::vector<std::string> options;
        Rgba colour;
        const char* err;
    } cases[] = {
        {{}, {64, 0, 0, 255}, ""},
        {{"--preset", "Half"}, {128, 128, 0, 255}, ""},
        {{"--preset", "Bright"}, {255, 255, 0, 255}, ""},
        {{"--preset", "Bright", "--set", "gain=0"}, {0, 255, 0, 255}, ""},
        // A value that does not fit is said and left at its default; an unknown name is
        // passed over.
        {{"--preset", "Wrong"}, {64, 0, 0, 255}, "orvalis: --preset Wrong: warning: gain: "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--render", "p.png", "--size", "4x4"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProcessOutcome run = run_without_display(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
        EXPECT_TRUE(near_colour(read_png(dir + "/p.png").at(1, 1), c.colour))
            << (c.options.empty() ? "none" : c.options[1]);
    }
    remove((dir + "/p.png").c_str());
    const ProcessOutcome run = run_without_display(dir, {"--render", "p.png", "--preset", "Dark"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("orvalis: --preset: no preset named 'Dark' (there are Half, Wrong and Bright)\n", 0),
              0u)
        << run.err;
    EXPECT_FALSE(std::ifstream(dir + "/p.png").good());
}

// Own uniforms as a build lists them: gain (default 0.25), tint (a vec3, 0,0,1), other (0).
// The window opens a source with a "Default" preset at it, as Fragmentarium does, unless
// --preset names another or the shader has a values file (what was saved wins); a render
// starts from the sliders' defaults, as its printed lines take for granted.
TEST(SavedValues, TheWindowOpensAtTheSourcesDefaultPreset) {
    open_test_window(64, 64);
    const std::string dir = enter_temp_dir();
    std::string source = kPresetShader;
    source.replace(source.find("#preset Bright"), 14, "#preset Default");
    source += "#preset Other\ngain = 0.75\n#endpreset\n";
    write_file(dir + "/shader.fs", source);
    record_message_boxes();
    build_shader_program();
    ASSERT_TRUE(program_linked(g_program));
    auto gain_at_start = [&](RunMode mode, const std::string& preset) {
        CommandLine line;
        line.mode = mode;
        line.shader_file = "shader.fs";
        line.preset = preset;
        for (OwnUniform& uniform : g_own_uniforms) std::copy(uniform.defaults, uniform.defaults + 16, uniform.value);
        EXPECT_EQ(apply_start_values(line), -1);
        for (const OwnUniform& uniform : g_own_uniforms)
            if (uniform.name == "gain") return uniform.value[0];
        return -1.0;
    };
    EXPECT_EQ(gain_at_start(RunMode::workbench, ""), 1.0);
    EXPECT_EQ(gain_at_start(RunMode::workbench, "Other"), 0.75);
    EXPECT_EQ(gain_at_start(RunMode::render, ""), 0.25);
    write_file(dir + "/shader.fs.values", "gain = 0.5\n");
    EXPECT_EQ(gain_at_start(RunMode::workbench, ""), 0.25);  // the values file's are read apart
    // The uniforms and presets listed here are not the next case's (one process runs them
    // all when the Windows build's cases are run).
    g_own_uniforms.clear();
    g_source_presets.clear();
}

void list_test_uniforms() {
    g_own_uniforms.clear();
    auto add = [](const char* name, GLenum type, std::vector<float> defaults) {
        OwnUniform uniform;
        uniform.name = name;
        ASSERT_TRUE(uniform_shape(type, &uniform.shape));
        for (size_t i = 0; i < defaults.size(); ++i) uniform.value[i] = uniform.defaults[i] = defaults[i];
        g_own_uniforms.push_back(uniform);
    };
    add("gain", GL_FLOAT, {0.25f});
    add("tint", GL_FLOAT_VEC3, {0, 0, 1});
    add("other", GL_FLOAT, {0});
}

// The window's side on a real file, another writer's saves made between its writes: what the
// window did not change stays as the file holds it now.
TEST(SavedValues, AWindowWritesOnlyWhatItChangedIntoWhatTheFileHoldsNow) {
    const std::string dir = enter_temp_dir();
    const std::string path = dir + "/s.fs.values";
    // A value that no longer fits its uniform, a value that cannot be read, a name the shader
    // does not have, a comment and a preset with no name: all kept until changed.
    const std::string saved = "# mine\ngain = 0.9\ntint = 0.5\ngone = 3\nother = loud\n\n[A]\ngain = 0.1\n\n[ ]\ntint = 0,0,1\n";
    write_file(path, saved);
    list_test_uniforms();
    testing::internal::CaptureStderr();
    open_saved_values(dir + "/s.fs");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("s.fs.values: warning: tint: "), std::string::npos);
    EXPECT_FLOAT_EQ(static_cast<float>(g_own_uniforms[0].value[0]), 0.9f);
    // A starting value (--set) is no change: closing leaves the file as it was.
    std::string error;
    ASSERT_TRUE(set_own_uniform("gain", "0.3", &error));
    take_starting_values();
    keep_saved_values(1000, true);
    EXPECT_EQ(read_file(path), saved);

    struct Step {
        const char* other_writer;  // what another window writes before the step, or null
        std::function<void()> change;
        const char* then;
    } steps[] = {
        // Another window saved f4 and a preset: both stay when this window writes gain.
        {"f4 = 0.871\n# mine\ngain = 0.9\ntint = 0.5\ngone = 3\nother = loud\n\n[A]\ngain = 0.1\n\n[ ]\ntint = 0,0,1\n\n[B]\nother = 1\n",
         [] { g_own_uniforms[0].value[0] = 0.5f; },
         "f4 = 0.871\n# mine\ngain = 0.5\ntint = 0.5\ngone = 3\nother = loud\n\n[A]\ngain = 0.1\n\n[ ]\ntint = 0,0,1\n\n[B]\nother = 1\n"},
        // Another window changed gain since: its value stays, this one's tint goes in.
        {"gain = 0.7\ntint = 0.5\nother = loud\n[A]\ngain = 0.1\n",
         [] { g_own_uniforms[1].value[0] = 1; },
         "gain = 0.7\ntint = 1,0,1\nother = loud\n\n[A]\ngain = 0.1\n"},
        // The later change of one name wins; a value back at its default leaves the file.
        {nullptr, [] { g_own_uniforms[0].value[0] = 0.25f; }, "tint = 1,0,1\nother = loud\n\n[A]\ngain = 0.1\n"},
        // Presets saved and deleted here; the one another window saved meanwhile stays.
        {"tint = 1,0,1\nother = loud\n\n[A]\ngain = 0.1\n\n[D]\ngain = 1\n",
         [] {
             save_preset("C");
             EXPECT_TRUE(delete_preset("A"));
         },
         "tint = 1,0,1\nother = loud\n\n[D]\ngain = 1\n\n[C]\ngain = 0.25\ntint = 1,0,1\nother = 0\n"},
    };
    double now_ms = 2000;
    for (const Step& step : steps) {
        if (step.other_writer) write_file(path, step.other_writer);
        step.change();
        keep_saved_values(now_ms += 1000);
        EXPECT_FALSE(saved_values_waiting());
        EXPECT_EQ(read_file(path), step.then);
    }
    // The presets offered are those the file holds now, made once for many frames.
    const std::vector<std::string>* names = &preset_names();
    EXPECT_EQ(*names, (std::vector<std::string>{"D", "C"}));
    EXPECT_EQ(&preset_names(), names);
    EXPECT_EQ(preset_names().data(), names->data());
    // Nothing changed: nothing written when the window closes.
    write_file(path, "by hand\n");
    keep_saved_values(now_ms += 1000, true);
    EXPECT_EQ(read_file(path), "by hand\n");
}

TEST(SavedValues, AFileFarLargerThanValuesIsSaidOnceAndLeftAsItIs) {
    const std::string dir = enter_temp_dir();
    const std::string path = dir + "/s.fs.values";
    const std::string large = "gain = 0.5\n# " + std::string(static_cast<size_t>(kLargestValuesFile), 'x') + "\n";
    write_file(path, large);
    list_test_uniforms();
    testing::internal::CaptureStderr();
    open_saved_values(dir + "/s.fs");
    EXPECT_EQ(g_own_uniforms[0].value[0], 0.25f);  // nothing of it is applied
    g_own_uniforms[0].value[0] = 0.75f;
    keep_saved_values(1000);
    keep_saved_values(2000, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "orvalis: " + path + ": larger than 1024 KB, far more than values take; it is neither read nor written over\n");
    EXPECT_EQ(read_file(path), large);
}

// What a values file is made into after the window read it; each in a process of its own, as
// what has been said is said once a process.
class BecameNoRegularFile : public testing::TestWithParam<const char*> {};

TEST_P(BecameNoRegularFile, IsRefusedWithOneMessageAndNeitherBlocksNorIsReplaced) {
    const std::string dir = enter_temp_dir();
    const std::string path = dir + "/s.fs.values";
    const std::string kind = GetParam();
    write_file(path, "gain = 0.5\n");
    list_test_uniforms();
    testing::internal::CaptureStderr();
    open_saved_values(dir + "/s.fs");
    ASSERT_EQ(remove(path.c_str()), 0);
    if (kind == "fifo") {
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    } else if (kind == "folder") {
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    } else {
        ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
        ASSERT_EQ(symlink("fifo", path.c_str()), 0);
    }
    g_own_uniforms[0].value[0] = 0.75f;
    keep_saved_values(1000);
    g_own_uniforms[0].value[0] = 1;
    keep_saved_values(2000);
    keep_saved_values(3000, true);
    EXPECT_FALSE(saved_values_waiting());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "orvalis: " + path + ": not a regular file; values are neither read from it nor written to it\n");
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_FALSE(S_ISREG(info.st_mode));
}

INSTANTIATE_TEST_SUITE_P(SavedValues, BecameNoRegularFile, testing::Values("fifo", "folder", "link_to_a_fifo"));

// The names in dir starting with prefix.
std::vector<std::string> names_starting(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    DIR* folder = opendir(dir.c_str());
    while (const dirent* entry = folder ? readdir(folder) : nullptr)
        if (std::string(entry->d_name).rfind(prefix, 0) == 0) names.push_back(entry->d_name);
    if (folder) closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SavedValues, WhatAKilledWriterLeftGoesAtTheNextWrite) {
    const std::string dir = enter_temp_dir();
    const std::string path = dir + "/s.fs.values";
    // A writer killed while it writes the values file.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        OutputFile output;
        if (!output_file_open_regular(path, &output)) _exit(1);
        fputs("gain = ", output.file);
        fflush(output.file);
        for (;;) pause();
    }
    const std::string killed = ".orvalis-partial-" + std::to_string(writer) + "-";
    for (int i = 0; i < 600 && names_starting(dir, killed).empty(); ++i) usleep(10000);
    ASSERT_EQ(names_starting(dir, killed).size(), 1u);
    kill(writer, SIGKILL);
    ASSERT_EQ(waitpid(writer, nullptr, 0), writer);
    ASSERT_EQ(names_starting(dir, killed).size(), 1u);
    // A writer that still runs (this one), and a name without a writer's id: both stay.
    const std::string running = ".orvalis-partial-" + std::to_string(getpid()) + "-abcdef";
    write_file(dir + "/" + running, "");
    write_file(dir + "/.orvalis-partial-abcdef", "");
    list_test_uniforms();
    open_saved_values(dir + "/s.fs");
    EXPECT_EQ(names_starting(dir, killed).size(), 1u);  // reading removes nothing
    g_own_uniforms[0].value[0] = 0.5f;
    keep_saved_values(1000);
    EXPECT_EQ(read_file(path), "gain = 0.5\n");
    EXPECT_EQ(names_starting(dir, ".orvalis-partial"), (std::vector<std::string>{running, ".orvalis-partial-abcdef"}));
}

}  // namespace
