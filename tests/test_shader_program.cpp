// The shader program builder against the real driver: what each kind of "shader.fs" leads
// to on stderr, in the error box, in GL and on screen.
#include "platform/gl_entry_points.h"
#include "tests/test_support.h"
#include "render/shader_program.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

const char kGoodShader[] = "void main(){gl_FragColor=vec4(0.2,0.4,0.6,1.0);}";
const Rgba kGoodColour{51, 102, 153, 255};

// A fragment shader with a semantic error per line, so the log runs far past 2048 bytes.
std::string long_log_shader() {
    std::string source = "void main(){\n";
    for (int i = 0; i < 200; ++i)
        source += "float a" + std::to_string(i) + " = undeclared_" + std::to_string(i) + ";\n";
    return source + "gl_FragColor=vec4(1.0);}\n";
}

struct BuilderCase {
    const char* name;
    std::string content;      // what "shader.fs" holds
    bool missing;             // no "shader.fs" at all
    bool directory;           // "shader.fs" is a directory
    std::string stderr_text;  // exactly what stderr receives
    bool box;                 // a "shader_error" box with a compile log
    bool shows_shader;        // the program links and draws
};

void PrintTo(const BuilderCase& c, std::ostream* os) { *os << c.name; }

std::vector<BuilderCase> builder_cases() {
    const std::string read_failure = "Could not read file: shader.fs.\n";
    return {
        {"good", kGoodShader, false, false, "", false, true},
        {"no_final_line_break", "void main(){gl_FragColor=vec4(0.2,0.4,0.6,1.0);}", false,
         false, "", false, true},
        {"missing", "", true, false, "shader.fs: No such file or directory\n", true, false},
        {"directory", "", false, true, read_failure, true, false},
        {"empty", "", false, false, "", true, false},
        {"compile_error", "void main(){gl_FragColor=vec4(oops);}", false, false, "", true, false},
        {"byte_order_mark", std::string("\xEF\xBB\xBF") + kGoodShader, false, false, "", true,
         false},
        {"long_log", long_log_shader(), false, false, "", true, false},
        // Compile, but do not link: the link log comes in the same box.
        {"varying_never_written",
         "varying vec3 nowhere;void main(){gl_FragColor=vec4(nowhere,1.0);}", false, false, "",
         true, false},
        {"function_never_defined", "vec4 colour();void main(){gl_FragColor=colour();}", false,
         false, "", true, false},
        {"no_main", "vec4 colour(){return vec4(1.0);}", false, false, "", true, false},
    };
}

class ShaderProgramBuilder : public testing::TestWithParam<BuilderCase> {
protected:
    static void SetUpTestSuite() { window_ = open_test_window(); }
    void SetUp() override {
        enter_temp_dir();
        record_message_boxes();
    }
    static GLFWwindow* window_;
};
GLFWwindow* ShaderProgramBuilder::window_ = nullptr;

TEST_P(ShaderProgramBuilder, ReportsAndDrawsAsTheFileDeserves) {
    const BuilderCase& c = GetParam();
    if (c.directory) std::filesystem::create_directory("shader.fs");
    else if (!c.missing) write_file("shader.fs", c.content);

    testing::internal::CaptureStderr();
    build_shader_program();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderr_text);

    ASSERT_EQ(g_recorded_boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
        const RecordedBox& box = g_recorded_boxes[0];
        EXPECT_EQ(box.title, "shader_error");
        EXPECT_EQ(box.text.rfind("InfoLog:\n", 0), 0u) << box.text;
        EXPECT_LE(box.text.size(), 2047u);  // the message buffer is never overrun
    }
    ASSERT_NE(g_program, 0u);
    EXPECT_EQ(program_linked(g_program), c.shows_shader);
    EXPECT_EQ(current_program() == static_cast<GLint>(g_program), c.shows_shader);

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glRecti(1, 1, -1, -1);
    EXPECT_EQ(near_colour(read_pixel(640, 360), kGoodColour), c.shows_shader);
}

INSTANTIATE_TEST_SUITE_P(ShaderFiles, ShaderProgramBuilder, testing::ValuesIn(builder_cases()),
                         [](const testing::TestParamInfo<BuilderCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// The driver's own compile log for source.
std::string driver_log(const std::string& source) {
    const GLuint shader = gl_entry<PFNGLCREATESHADERPROC>("glCreateShader")(GL_FRAGMENT_SHADER);
    const GLchar* sources[] = {source.c_str()};
    gl_entry<PFNGLSHADERSOURCEPROC>("glShaderSource")(shader, 1, sources, nullptr);
    gl_entry<PFNGLCOMPILESHADERPROC>("glCompileShader")(shader);
    std::string log(1 << 20, '\0');
    GLsizei length = 0;
    gl_entry<PFNGLGETSHADERINFOLOGPROC>("glGetShaderInfoLog")(shader, GLsizei(log.size()), &length,
                                                              &log[0]);
    gl_entry<PFNGLDELETESHADERPROC>("glDeleteShader")(shader);
    log.resize(static_cast<size_t>(length));
    return log;
}

TEST(ShaderProgramBuilderLog, LongLogIsCutAfterAWholeLineAndSaysSo) {
    open_test_window();
    enter_temp_dir();
    record_message_boxes();
    write_file("shader.fs", long_log_shader());
    build_shader_program();
    ASSERT_EQ(g_recorded_boxes.size(), 1u);
    const std::string& text = g_recorded_boxes[0].text;
    EXPECT_LE(text.size(), 2047u);
    EXPECT_GT(text.size(), 1900u);  // the buffer is used, not cut short
    const std::string mark = "\n... log cut\n";
    ASSERT_GE(text.size(), mark.size());
    ASSERT_EQ(text.substr(text.size() - mark.size()), mark) << text;
    // What comes before the mark is the start of the driver's log, up to the end of a line.
    const std::string kept = text.substr(0, text.size() - mark.size() + 1);
    const std::string full = "InfoLog:\n" + driver_log(long_log_shader());
    ASSERT_GT(full.size(), 2048u);
    EXPECT_EQ(full.compare(0, kept.size(), kept), 0) << kept;
}

TEST(ShaderProgramBuilderLog, MessagesThatFitAreShownWhole) {
    record_message_boxes();
    struct Case {
        std::string log;
        std::string shown;
    } cases[] = {
        {"short\n", "InfoLog:\nshort\n\n\n"},
        // Exactly the buffer: 2047 characters with the prefix and the blank lines.
        {std::string(2047 - 11, 'x'), "InfoLog:\n" + std::string(2047 - 11, 'x') + "\n\n"},
    };
    for (const Case& c : cases) {
        g_recorded_boxes.clear();
        show_shader_error("InfoLog:\n%s\n\n", c.log.c_str());
        ASSERT_EQ(g_recorded_boxes.size(), 1u);
        EXPECT_EQ(g_recorded_boxes[0].text, c.shown);
    }
}

TEST(ShaderProgramBuilderLog, OneHugeLineIsCutInsideButNeverInsideACharacter) {
    record_message_boxes();
    std::string line;
    for (int i = 0; i < 1500; ++i) line += "\xC3\xA9";  // 3000 bytes of U+00E9
    show_shader_error("InfoLog:\n%s\n\n", line.c_str());
    ASSERT_EQ(g_recorded_boxes.size(), 1u);
    const std::string& text = g_recorded_boxes[0].text;
    EXPECT_LE(text.size(), 2047u);
    EXPECT_GT(text.size(), 2000u);
    const std::string mark = "\n... log cut\n";
    ASSERT_EQ(text.substr(text.size() - mark.size()), mark);
    const size_t kept = text.size() - mark.size() - 9;  // after "InfoLog:\n"
    EXPECT_EQ(kept % 2, 0u);
    EXPECT_EQ(text.compare(9, kept, line, 0, kept), 0);
}

TEST(ShaderProgramReload, ReplacesTheProgramAndPicksUpTheEditedFile) {
    open_test_window();
    enter_temp_dir();
    record_message_boxes();
    write_file("shader.fs", kGoodShader);
    build_shader_program();
    const GLuint first = g_program;
    ASSERT_TRUE(program_linked(first));

    write_file("shader.fs", "void main(){gl_FragColor=vec4(1.0,0.0,0.0,1.0);}");
    reload_shader_program();
    EXPECT_NE(g_program, first);
    EXPECT_FALSE(is_program(first));  // the old program is gone, not just unused
    EXPECT_EQ(current_program(), static_cast<GLint>(g_program));
    glRecti(1, 1, -1, -1);
    EXPECT_TRUE(near_colour(read_pixel(10, 10), Rgba{255, 0, 0, 255}));

    // A broken file, then the file restored: the image comes back with the next reload.
    remove("shader.fs");
    testing::internal::CaptureStderr();
    reload_shader_program();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "shader.fs: No such file or directory\n");
    EXPECT_EQ(current_program(), 0);
    write_file("shader.fs", kGoodShader);
    reload_shader_program();
    EXPECT_TRUE(program_linked(g_program));
    glRecti(1, 1, -1, -1);
    EXPECT_TRUE(near_colour(read_pixel(10, 10), kGoodColour));
}

// Keeping the last good program, a deleted file is named in the error window with the reason
// the terminal got, whatever stderr is (here a file open for writing only, as a shell's
// 2>file opens it: the C library's error printer fails on such a file and sets errno).
TEST(ShaderProgramReload, KeepingTheLastGoodTheMissingFileIsNamedWithItsReason) {
    open_test_window();
    enter_temp_dir();
    record_message_boxes();
    g_keep_last_good = true;
    write_file("shader.fs", kGoodShader);
    build_shader_program();
    remove("shader.fs");
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int write_only = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(write_only, STDERR_FILENO);
    reload_shader_program();
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(write_only);
    std::string said = read_file("stderr.txt");
    said.erase(std::remove(said.begin(), said.end(), '\r'), said.end());  // Windows' text mode
    EXPECT_EQ(said, "shader.fs: No such file or directory\n");
    ASSERT_EQ(g_build_errors.size(), 1u);
    EXPECT_EQ(g_build_errors[0].text, "shader.fs: No such file or directory");
    EXPECT_TRUE(g_recorded_boxes.empty());
    g_keep_last_good = false;
}

// Another tool's source is compiled from a text the workbench made of it: the box names the
// author's own lines and columns, as --check does.
TEST(ShaderProgramBuilderLog, ABoxForAShadertoySourceNamesTheAuthorsPlaces) {
    open_test_window();
    enter_temp_dir();
    record_message_boxes();
    write_file("shader.fs", "void mainImage(out vec4 c, in vec2 f) {\n  c = vec4(nope);\n}\n");
    testing::internal::CaptureStderr();
    build_shader_program();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(g_recorded_boxes.size(), 1u);
    EXPECT_EQ(g_recorded_boxes[0].text.rfind("InfoLog:\nshader.fs:2:12: error: `nope' undeclared\n", 0),
              0u)
        << g_recorded_boxes[0].text;
}

TEST(ShaderProgramReload, LeavesNoShaderObjectsBehind) {
    open_test_window();
    enter_temp_dir();
    record_message_boxes();
    write_file("shader.fs", kGoodShader);
    build_shader_program();
    GLuint shaders[2] = {0, 0};
    GLsizei count = 0;
    gl_entry<PFNGLGETATTACHEDSHADERSPROC>("glGetAttachedShaders")(g_program, 2, &count, shaders);
    ASSERT_EQ(count, 2);
    // The shader objects live only as long as their program: a held R key reloads in every
    // frame and must not pile them up.
    reload_shader_program();
    const auto is_shader = gl_entry<PFNGLISSHADERPROC>("glIsShader");
    EXPECT_FALSE(is_shader(shaders[0]));
    EXPECT_FALSE(is_shader(shaders[1]));
}

// Text from several files: the box and the error window name the file and line each message
// is about, and a missing include is named at its #include, once.
TEST(ShaderProgramReload, MessagesOfIncludedTextNameTheirFile) {
    open_test_window();
    enter_temp_dir();
    record_message_boxes();
    write_file("a.glsl", "// colours\nvec4 colour() { return vec4(nope); }\n");
    write_file("shader.fs", "#include \"a.glsl\"\nvoid main(){gl_FragColor=colour();}\n");
    build_shader_program();
    ASSERT_EQ(g_recorded_boxes.size(), 1u);
    EXPECT_EQ(g_recorded_boxes[0].text.rfind("InfoLog:\na.glsl:2:29: error: `nope' undeclared", 0), 0u)
        << g_recorded_boxes[0].text;
    remove("a.glsl");
    reload_shader_program();
    ASSERT_EQ(g_recorded_boxes.size(), 2u);
    EXPECT_EQ(g_recorded_boxes[1].text.rfind("shader.fs:1:1: error: cannot include 'a.glsl'", 0), 0u)
        << g_recorded_boxes[1].text;
    g_keep_last_good = true;
    write_file("a.glsl", "\nvec4 colour() { return vec4(nope); }\n");
    reload_shader_program();
    ASSERT_FALSE(g_build_errors.empty());
    EXPECT_EQ(g_build_errors[0].text.rfind("a.glsl:2:29: error", 0), 0u) << g_build_errors[0].text;
    EXPECT_EQ(g_build_errors[0].source_line, "vec4 colour() { return vec4(nope); }");
    EXPECT_EQ(g_recorded_boxes.size(), 2u);
    g_keep_last_good = false;
}

}  // namespace
