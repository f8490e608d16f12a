// The shader's own uniforms: their values as text, their defaults, --set in renders, and
// values kept across rebuilds.
#include "app/app.h"
#include "controls/saved_values.h"
#include "render/own_uniforms.h"
#include "render/shader_program.h"
#include "source/annotations.h"
#include "source/source_files.h"
#include "source/uniform_values.h"
#include "tests/test_support.h"
#include "ui_backend/ui_backend.h"

#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <fstream>

namespace {

TEST(UniformValues, TextOfEachTypeIsReadAndWrittenBack) {
    struct Case {
        GLenum type;
        const char* text;
        bool valid;
        const char* written;  // as formatted back ("" when not valid)
    } cases[] = {
        {GL_FLOAT, "0.25", true, "0.25"},
        {GL_FLOAT, "1e39", false, ""},
        {GL_FLOAT, "fast", false, ""},
        {GL_FLOAT_VEC3, "0.1, 0.2,0.3", true, "0.1,0.2,0.3"},
        {GL_FLOAT_VEC3, "0.1,0.2", false, ""},
        {GL_INT, "-3", true, "-3"},
        {GL_INT, "2.5", false, ""},
        {GL_BOOL, "true", true, "true"},
        {GL_BOOL, "1", true, "true"},
        {GL_BOOL, "maybe", false, ""},
        {GL_BOOL_VEC2, "false,true", true, "false,true"},
        {GL_FLOAT_MAT2, "1,0,0,1", true, "1,0,0,1"},
        // Components are separated by commas: a space inside one makes it none.
        {GL_FLOAT, "1 2", false, ""},
        {GL_INT, "1 2", false, ""},
        {GL_FLOAT_VEC2, " 1 , 2 ", true, "1,2"},
        // A float is what the shader gets, written back as the shortest text of it.
        {GL_FLOAT, "16777217", true, "16777216"},
        {GL_FLOAT, "0.1", true, "0.1"},
        {GL_FLOAT, "3.4028235e38", true, "3.4028235e+38"},
        {GL_FLOAT, "3.4028236e38", false, ""},
        // Ints and uints are kept exactly, to the ends of their ranges.
        {GL_INT, "123456789", true, "123456789"},
        {GL_INT, "2147483647", true, "2147483647"},
        {GL_INT, "-2147483648", true, "-2147483648"},
        {GL_INT, "2147483648", false, ""},
        {GL_INT, "3.0", true, "3"},
        {GL_INT_VEC2, "16777217,-16777217", true, "16777217,-16777217"},
        {GL_UNSIGNED_INT, "4294967295", true, "4294967295"},
        {GL_UNSIGNED_INT, "4294967296", false, ""},
        {GL_UNSIGNED_INT, "-1", false, ""},
        {GL_UNSIGNED_INT_VEC3, "1,2,3", true, "1,2,3"},
    };
    for (const Case& c : cases) {
        UniformShape shape;
        ASSERT_TRUE(uniform_shape(c.type, &shape));
        double values[16] = {};
        std::string error;
        EXPECT_EQ(parse_uniform_value(c.text, shape, values, &error), c.valid) << c.text;
        if (c.valid) EXPECT_EQ(format_uniform_value(shape, values), c.written) << c.text;
        else EXPECT_NE(error.find(shape.glsl), std::string::npos) << error;
    }
    UniformShape sampler;
    EXPECT_FALSE(uniform_shape(GL_SAMPLER_2D, &sampler));
    // The values file's lines name an array's elements too.
    std::string name, value;
    EXPECT_TRUE(split_value_line("weights[12] = 0.5", &name, &value));
    EXPECT_EQ(name, "weights[12]");
    for (const char* line : {"weights[] = 1", "weights[x] = 1", "[2] = 1", "w[1]x = 1", "w[1 = 1"})
        EXPECT_FALSE(split_value_line(line, &name, &value)) << line;
}

using Outcome = ProcessOutcome;

// A shader of its own uniforms: red the gain (times the matrix's first column's x, 1 by the
// identity default), green tint's g, blue count / 10 and half for the flag.
const char kOwnUniforms[] =
    "#version 120\n"
    "uniform float gain = 0.5;\nuniform vec3 tint;\nuniform int count;\nuniform bool flag;\n"
    "uniform mat3 turn;\n"
    "void main() {\n"
    "  gl_FragColor = vec4(gain * (turn * vec3(1, 0, 0)).x, tint.g,\n"
    "                      float(count) / 10.0 + (flag ? 0.5 : 0.0), 1.0);\n}\n";

TEST(OwnUniforms, DefaultsAndSetReachTheRender) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", kOwnUniforms);
    struct Case {
        std::vector<std::string> sets;
        Rgba colour;
    } cases[] = {
        {{}, {128, 0, 0, 255}},
        {{"gain=0.25", "tint=0,1,0", "count=3", "flag=true"}, {64, 255, 204, 255}},
        {{"turn=0.5,0,0,0,1,0,0,0,1"}, {64, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--render", "u.png", "--size", "4x4"};
        for (const std::string& set : c.sets) {
            args.push_back("--set");
            args.push_back(set);
        }
        const Outcome run = run_without_display(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(near_colour(read_png(dir + "/u.png").at(1, 1), c.colour))
            << (c.sets.empty() ? "defaults" : c.sets[0]);
    }
    // A name the shader does not have, or a value of another type: usage errors that say so,
    // and no image.
    remove((dir + "/u.png").c_str());
    Outcome run = run_without_display(dir, {"--render", "u.png", "--set", "speed=1"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("orvalis: --set: the shader has no uniform named 'speed' (its own: ", 0), 0u)
        << run.err;
    EXPECT_NE(run.err.find("tint"), std::string::npos);
    run = run_without_display(dir, {"--render", "u.png", "--set", "flag=maybe"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("orvalis: --set: flag: bool takes true or false", 0), 0u) << run.err;
    EXPECT_FALSE(std::ifstream(dir + "/u.png").good());
    // The check warns about none of them: each has a control.
    run = run_without_display(dir, {"--check"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

// Ints, uints and arrays of a shader's own: red when the ints are exactly what the
// initializers say (or big was set to the lowest int), green for the uint, blue for two
// elements of the array.
const char kExactUniforms[] =
    "#version 130\n"
    "uniform int seed = 123456789;\nuniform int big = 2147483647;\nuniform uint u;\n"
    "uniform float w[3];\n"
    "void main() {\n"
    "  bool ints = seed == 123456789 && (big == 2147483647 || big == -2147483647 - 1);\n"
    "  gl_FragColor = vec4(ints ? 1.0 : 0.0, u == 4000000000u ? 1.0 : 0.0,\n"
    "                      w[0] == 0.25 && w[2] == 0.5 ? 1.0 : 0.0, 1.0);\n}\n";

TEST(OwnUniforms, IntsUintsAndArraysReachTheShaderExactly) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", kExactUniforms);
    struct Case {
        std::vector<std::string> sets;
        Rgba colour;
    } cases[] = {
        {{}, {255, 0, 0, 255}},
        {{"seed=123456789", "big=-2147483648"}, {255, 0, 0, 255}},
        {{"seed=123456788"}, {0, 0, 0, 255}},
        {{"u=4000000000", "w[0]=0.25", "w[2]=0.5"}, {255, 255, 255, 255}},
        {{"w[2]=0.5"}, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--render", "u.png", "--size", "4x4"};
        for (const std::string& set : c.sets) {
            args.push_back("--set");
            args.push_back(set);
        }
        const Outcome run = run_without_display(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(near_colour(read_png(dir + "/u.png").at(1, 1), c.colour))
            << (c.sets.empty() ? "initializers" : c.sets[0]);
    }
    // Neither gets a warning: each has its controls.
    Outcome run = run_without_display(dir, {"--check"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // A usage error says what is wrong and where help is, not the whole help.
    run = run_without_display(dir, {"--render", "u.png", "--set", "seed=1 2"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "orvalis: --set: seed: int takes a whole number from -2147483648 to 2147483647\n"
              "Try 'orvalis --help'.\n");
    // A value past its type's range, or a uniform the shader declares that takes none, is
    // named as such, not as a wrong kind of value or a uniform it does not have.
    write_file(dir + "/wide.fs",
               "#version 130\nuniform float many[20];\nuniform mat2x3 m;\n"
               "void main() { gl_FragColor = vec4(many[19] + m[0][0]); }\n");
    const struct {
        const char* file;
        const char* set;
        const char* err;
    } refused[] = {
        {"shader.fs", "seed=2147483648",
         "seed: int takes a whole number from -2147483648 to 2147483647"},
        {"shader.fs", "u=4294967296", "u: uint takes a whole number from 0 to 4294967295"},
        {"shader.fs", "w=1",
         "'w' takes no value: 'w' is an array of 3 elements; its elements take values, as w[0]"},
        {"shader.fs", "w[3]=1", "'w[3]' takes no value: 'w' is an array of 3 elements; its "
                                "elements take values, as w[0]"},
        {"wide.fs", "many[16]=1", "'many[16]' takes no value: 'many' is an array of 20 elements; "
                                  "its elements take values, as many[0], up to many[15]"},
        {"wide.fs", "m=1,2,3,4,5,6", "'m' takes no value: 'm' is a non-square matrix or a double"},
    };
    for (const auto& c : refused) {
        run = run_without_display(dir, {"--render", "u.png", "--set", c.set, c.file});
        EXPECT_EQ(run.status, 2);
        // After the warnings --render gives the declarations that get no control.
        const std::string wanted =
            "orvalis: --set: " + std::string(c.err) + "\nTry 'orvalis --help'.\n";
        EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), wanted.size())), wanted)
            << run.err;
    }
    remove((dir + "/wide.fs").c_str());
    run = run_without_display(dir, {"--render", "u.png", "--set", "nothing=1"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("orvalis: --set: the shader has no uniform named 'nothing' (its own: ",
                            0),
              0u)
        << run.err;
    remove((dir + "/u.png").c_str());
}

// An input the ISF header declares is the shader's own whatever its name, also one of the
// workbench's nine.
TEST(OwnUniforms, AHostsInputNamedLikeOneOfTheNineIsTheShadersOwn) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/invert.fs",
               "/*{ \"INPUTS\": [ { \"NAME\": \"r\", \"TYPE\": \"bool\", \"DEFAULT\": true },\n"
               "  { \"NAME\": \"t\", \"TYPE\": \"float\", \"DEFAULT\": 0.0 } ] }*/\n"
               "void main() { gl_FragColor = vec4(r ? 1.0 : 0.0, t, 0.0, 1.0); }\n");
    Outcome run = run_without_display(dir, {"--check", "invert.fs"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // --set (and so F12's line) takes them in their own types, not as the nine's.
    const struct {
        std::vector<std::string> sets;
        Rgba expected;
    } cases[] = {{{}, {255, 0, 0, 255}},
                 {{"r=0"}, {0, 0, 0, 255}},
                 {{"r=false"}, {0, 0, 0, 255}},
                 {{"t=1", "r=true"}, {255, 255, 0, 255}}};
    for (const auto& c : cases) {
        std::vector<std::string> args{"--render", "i.png", "--size", "4x4"};
        for (const std::string& set : c.sets) args.insert(args.end(), {"--set", set});
        args.push_back("invert.fs");
        run = run_without_display(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(near_colour(read_png(dir + "/i.png").at(1, 1), c.expected))
            << (c.sets.empty() ? "" : c.sets[0]);
    }
    // One of another type than the workbench's: the workbench does not send it its float.
    write_file(dir + "/long.fs",
               "/*{ \"INPUTS\": [ { \"NAME\": \"r\", \"TYPE\": \"long\", \"VALUES\": [0, 1],\n"
               "  \"LABELS\": [\"off\", \"on\"], \"DEFAULT\": 1 } ] }*/\n"
               "void main() { gl_FragColor = vec4(float(r), 0.0, 0.0, 1.0); }\n");
    run = run_without_display(dir, {"--render", "i.png", "--size", "4x4", "long.fs"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(near_colour(read_png(dir + "/i.png").at(1, 1), Rgba{255, 0, 0, 255}));
    remove((dir + "/i.png").c_str());
    // In the workbench's own kind the nine stay the workbench's.
    open_test_window(64, 64);
    enter_temp_dir();
    record_message_boxes();
    write_file("shader.fs", "uniform float r; uniform float gain;\n"
                            "void main() { gl_FragColor = vec4(r + gain); }\n");
    build_shader_program();
    ASSERT_EQ(g_own_uniforms.size(), 1u);
    EXPECT_EQ(g_own_uniforms[0].name, "gain");
    write_file("invert.fs", "/*{ \"INPUTS\": [ { \"NAME\": \"r\", \"TYPE\": \"bool\" } ] }*/\n"
                            "void main() { gl_FragColor = vec4(r ? 1.0 : 0.0); }\n");
    g_shader_file = "invert.fs";
    reload_shader_program();
    ASSERT_EQ(g_own_uniforms.size(), 1u);
    EXPECT_EQ(g_own_uniforms[0].name, "r");
    EXPECT_TRUE(g_own_uniforms[0].shape.boolean);
    g_shader_file = kDefaultShaderFile;
}

TEST(OwnUniforms, ValuesLiveAcrossRebuildsWhileNameAndTypeStay) {
    open_test_window(64, 64);
    enter_temp_dir();
    record_message_boxes();
    write_file("shader.fs", kOwnUniforms);
    build_shader_program();
    ASSERT_EQ(g_own_uniforms.size(), 5u);
    std::string error;
    ASSERT_TRUE(set_own_uniform("gain", "0.75", &error)) << error;
    ASSERT_TRUE(set_own_uniform("tint", "1,1,1", &error)) << error;
    const OwnUniform* turn = nullptr;
    for (const OwnUniform& uniform : g_own_uniforms)
        if (uniform.name == "turn") turn = &uniform;
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(std::vector<double>(turn->value, turn->value + 9),
              (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));  // the identity, not zero

    // tint becomes a vec4: a new control at its default; gain stays.
    std::string changed = kOwnUniforms;
    changed.replace(changed.find("vec3 tint"), 9, "vec4 tint");
    changed.replace(changed.find("tint.g"), 6, "tint.a");
    write_file("shader.fs", changed);
    reload_shader_program();
    ASSERT_EQ(g_own_uniforms.size(), 5u);
    for (const OwnUniform& uniform : g_own_uniforms) {
        if (uniform.name == "gain") {
            EXPECT_EQ(uniform.value[0], 0.75);
        }
        if (uniform.name == "tint") {
            EXPECT_EQ(uniform.value[0], 0.0);
        }
    }
    glViewport(0, 0, 64, 64);
    glRecti(1, 1, -1, -1);  // with the program's own upload, as the frame does
    upload_own_uniforms(g_program);
    glRecti(1, 1, -1, -1);
    EXPECT_TRUE(near_colour(read_pixel(5, 5), Rgba{191, 0, 0, 255}));
    EXPECT_TRUE(g_recorded_boxes.empty());
}

// A shader of count float controls with long names.
std::string many_controls(int count) {
    std::string text = "#version 120\n";
    std::string sum;
    for (int i = 1; i <= count; ++i) {
        text += "uniform float control_number_" + std::to_string(i) + " = 0.5;\n";
        sum += " + control_number_" + std::to_string(i);
    }
    return text + "void main() { gl_FragColor = vec4(vec3(0.0" + sum + "), 1.0); }\n";
}

// The controls window as a user sees it: whole on the display whatever the number of controls
// (more than it holds scroll, down to the preset row) and wherever imgui.ini placed it.
TEST(ControlsWindow, StaysWholeOnTheDisplayAndScrollsToItsLastRow) {
    enter_temp_dir();
    record_message_boxes();
    for (int count : {10, 45, 200}) {
        write_file("shader.fs", many_controls(count));
        ShaderParams params;
        GLFWwindow* window = start_workbench(params);
        ASSERT_NE(window, nullptr);
        for (int i = 0; i < 3; ++i) run_frame(window, params);
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        ImGuiWindow* controls = ImGui::FindWindowByName("2nd_Parameters");
        ASSERT_NE(controls, nullptr);
        auto whole = [&]() {
            return controls->Pos.x >= 0 && controls->Pos.y >= 0 &&
                   controls->Pos.x + controls->Size.x <= display.x &&
                   controls->Pos.y + controls->Size.y <= display.y;
        };
        EXPECT_TRUE(whole()) << count << " controls: at " << controls->Pos.x << "," << controls->Pos.y
                             << " of size " << controls->Size.x << "x" << controls->Size.y;
        // All of it can be scrolled into view: what the window does not show is scroll.
        EXPECT_GE(controls->ScrollMax.y + controls->InnerRect.GetHeight() + 1.0f, controls->ContentSize.y)
            << count;
        EXPECT_EQ(controls->ScrollMax.y > 0, count > 10) << count;
        // Placed where a smaller set of controls fitted (imgui.ini keeps one place per
        // folder), it comes back whole.
        ImGui::SetWindowPos(controls, ImVec2(display.x - 60.0f, display.y - 40.0f));
        for (int i = 0; i < 2; ++i) run_frame(window, params);
        EXPECT_TRUE(whole()) << count << " controls, moved: at " << controls->Pos.x << ","
                             << controls->Pos.y;
        stop_workbench();
    }
    EXPECT_TRUE(g_recorded_boxes.empty());
}

// A preset's name is kept whole however long it is typed.
TEST(ControlsWindow, APresetNameIsSavedWhole) {
    enter_temp_dir();
    record_message_boxes();
    write_file("shader.fs", many_controls(2));
    ShaderParams params;
    GLFWwindow* window = start_workbench(params);
    ASSERT_NE(window, nullptr);
    open_saved_values("shader.fs");  // as the workbench does
    for (int i = 0; i < 3; ++i) run_frame(window, params);
    ImGuiWindow* controls = ImGui::FindWindowByName("2nd_Parameters");
    ASSERT_NE(controls, nullptr);
    // Activated as a Tab to it would: a text field then takes the characters typed.
    ImGui::ActivateItem(controls->GetID("##preset name"));
    ImGui::GetCurrentContext()->NavInputSource = ImGuiInputSource_Keyboard;
    for (int i = 0; i < 2; ++i) run_frame(window, params);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    std::string name;
    for (int i = 0; i < 100; ++i) name += static_cast<char>('a' + i % 26);
    name += " \xc3\xa9t\xc3\xa9";  // and two letters beyond ASCII
    for (size_t i = 0; i < name.size(); ++i) {
        // Characters reach the field as code points.
        unsigned code = static_cast<unsigned char>(name[i]);
        if (code >= 0xc0) code = ((code & 0x1f) << 6) | (static_cast<unsigned char>(name[++i]) & 0x3f);
        ui_backend_char_callback(window, code);
    }
    run_frame(window, params);
    // Enter ends the typing; then the button.
    ui_backend_key_callback(window, GLFW_KEY_ENTER, 0, GLFW_PRESS, 0);
    run_frame(window, params);
    ui_backend_key_callback(window, GLFW_KEY_ENTER, 0, GLFW_RELEASE, 0);
    run_frame(window, params);
    ASSERT_EQ(ImGui::GetActiveID(), 0u);
    const ImVec2 place = controls->Pos, size = controls->Size;
    ImGui::ActivateItem(controls->GetID("Save preset"));
    for (int i = 0; i < 3; ++i) run_frame(window, params);
    EXPECT_EQ(preset_names(), std::vector<std::string>{name});
    // The saved preset is the chosen one, which Delete now deletes; the window keeps its
    // width and place, so no button moves under the pointer that just saved.
    EXPECT_EQ(controls->Pos.x, place.x);
    EXPECT_EQ(controls->Size.x, size.x);
    stop_workbench();
    EXPECT_TRUE(g_recorded_boxes.empty());
}

TEST(Annotations, EachFormGivesItsDefaultRangeAndKind) {
    struct Case {
        const char* line;
        const char* name;
        std::vector<float> value;
        float low, high;
        bool colour;
    } cases[] = {
        {"uniform float Detail; slider[-7,-2.3,0];", "Detail", {-2.3f}, -7, 0, false},
        {"uniform vec3 JuliaC; slider[(-2,-2,-2),(0,0.5,0),(2,2,2)]", "JuliaC", {0, 0.5f, 0}, -2, 2, false},
        {"uniform vec3 BackgroundColor; color[0.6,0.6,0.45]", "BackgroundColor", {0.6f, 0.6f, 0.45f}, 0, 1, true},
        {"uniform bool CycleColors; checkbox[true]", "CycleColors", {1}, 0, 1, false},
        {"uniform int AntiAlias; slider[1,2,5] Locked", "AntiAlias", {2}, 1, 5, false},
        {"uniform vec3 RotVector; direction[(1,0,0)]", "RotVector", {1, 0, 0}, -1, 1, false},
        {"#iUniform float gain = 0.5 in { 0.0, 2.0 } step 0.1", "gain", {0.5f}, 0, 2, false},
        {"#iUniform int octaves = 3 in{1, 15 }", "octaves", {3}, 1, 15, false},
        {"#iUniform color3 tint = color3(0.96, 0.14, 0.52)", "tint", {0.96f, 0.14f, 0.52f}, 0, 1, true},
    };
    for (const Case& c : cases) {
        const AnnotatedText read = read_annotations(std::string(c.line) + "\n", "a.frag");
        ASSERT_EQ(read.annotations.size(), 1u) << c.line;
        const Annotation& a = read.annotations[0];
        EXPECT_EQ(a.name, c.name);
        EXPECT_EQ(std::vector<float>(a.value, a.value + a.value_count), c.value) << c.line;
        if (a.has_range) {
            EXPECT_EQ(a.low, c.low) << c.line;
            EXPECT_EQ(a.high, c.high) << c.line;
        }
        EXPECT_EQ(a.colour, c.colour) << c.line;
        EXPECT_TRUE(read.warnings.empty()) << c.line << ": " << read.warnings[0];
        // What the driver gets declares the uniform and holds nothing else, on the same line.
        EXPECT_EQ(read.text.find('['), std::string::npos) << read.text;
        EXPECT_EQ(read.text.find_first_not_of(" \n"), read.text.find("uniform")) << read.text;
        EXPECT_EQ(std::count(read.text.begin(), read.text.end(), '\n'), 1);
    }
    // Text that is not GLSL goes, sections are noted, presets are read and never reach the
    // driver.
    const AnnotatedText grouped = read_annotations(
        "#info A fractal\n#group Fractal\nuniform float Power; slider[0,8,16]\n"
        "#preset Default\nPower = 8\nEye = 1,2,3 NotLocked\n#endpreset\nvoid main(){}\n", "b.frag");
    ASSERT_EQ(grouped.annotations.size(), 4u);
    EXPECT_EQ(grouped.annotations[0].info, "A fractal");
    EXPECT_EQ(grouped.annotations[1].group, "Fractal");
    EXPECT_EQ(grouped.annotations[3].preset, "Default");
    EXPECT_EQ(grouped.annotations[3].name, "Eye");
    EXPECT_EQ(grouped.annotations[3].preset_value, "1,2,3");
    EXPECT_EQ(grouped.text.find("#"), std::string::npos) << grouped.text;
    EXPECT_NE(grouped.text.find("void main(){}"), std::string::npos);
    // A source without annotations is left as it is.
    EXPECT_FALSE(read_annotations("uniform float x; // slider[0,1,2]\nvoid main(){}\n", "c").changed);
}

TEST(Annotations, WhatCannotBeUsedIsWarnedAboutAtItsPlace) {
    const AnnotatedText read = read_annotations(
        "uniform float a; slider[5,1,0]\n"
        "uniform float b;  slider[0,9,5]\n"
        "uniform float c; slider[zero,1]\n"
        "#iUniform float d = fast\n", "w.frag");
    EXPECT_EQ(read.warnings,
              (std::vector<std::string>{
                  "w.frag:1:18: warning: 'a': the minimum is above the maximum",
                  "w.frag:2:19: warning: 'b': the default is outside the range",
                  "w.frag:3:18: warning: cannot read slider[]: 'zero' is not a number or a (x,y,z) tuple",
                  "w.frag:4:1: warning: cannot read this #iUniform line"}));
}

TEST(Annotations, DefaultsReachTheRenderAndCheckWarns) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/a.frag",
               "#group Look\n"
               "uniform float level; slider[0,0.25,1]\n"
               "#iUniform color3 tint = color3(0.0, 1.0, 0.5)\n"
               "uniform float bad; slider[1,2,0]\n"
               "void main() { gl_FragColor = vec4(level, tint.g, tint.b + bad * 0.0, 1.0); }\n");
    Outcome run = run_without_display(dir, {"--render", "a.png", "--size", "4x4", "a.frag"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(near_colour(read_png(dir + "/a.png").at(1, 1), Rgba{64, 255, 128, 255}));
    run = run_without_display(dir, {"--render", "a.png", "--size", "4x4", "--set", "level=1", "a.frag"});
    EXPECT_TRUE(near_colour(read_png(dir + "/a.png").at(1, 1), Rgba{255, 255, 128, 255}));
    run = run_without_display(dir, {"--check", "a.frag"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "a.frag:4:20: warning: 'bad': the minimum is above the maximum\n");
}

}  // namespace
