// The bare reference the workbench is measured against: a minimal GLFW program that opens
// the same window, builds the same program from the same sources, and each frame sets the
// same nine uniforms and draws the same rectangle. Nothing else: no UI, no error reporting.
//
//   bare_reference SHADER_FILE FRAMES
// Prints "first" once the first frame has been swapped, then, after FRAMES more frames (each
// finished with glFinish, swap interval 0), "frame SECONDS_PER_FRAME rss PEAK_RSS_KIB".
#define GL_GLEXT_PROTOTYPES
#include <GLFW/glfw3.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>

static const char* const kVertexSource =
    "varying vec3 org,dir;void main(){gl_Position=gl_Vertex;org=vec3(0,0,0);"
    "dir=normalize(-vec3(-gl_Vertex.x*1.333,-gl_Vertex.y,1));}";

static void frame(GLFWwindow* window, GLuint program, float t) {
    glfwPollEvents();
    glUniform1f(glGetUniformLocation(program, "t"), t);
    glUniform1f(glGetUniformLocation(program, "r"), 0.001f);
    glUniform1i(glGetUniformLocation(program, "beat"), 1);
    glUniform1f(glGetUniformLocation(program, "step"), 0.0f);
    glUniform3f(glGetUniformLocation(program, "camera_pos"), 0, 0, 0);
    glUniform3f(glGetUniformLocation(program, "light"), 0, 0, 0);
    glUniform1f(glGetUniformLocation(program, "ganma"), 1.0f);
    glUniform1f(glGetUniformLocation(program, "_far"), 1.0f);
    glUniform2f(glGetUniformLocation(program, "resolution"), 1280.0f, 720.0f);
    glRecti(1, 1, -1, -1);
    glfwSwapBuffers(window);
    glFinish();
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    const int frames = atoi(argv[2]);

    if (!glfwInit()) return 1;
    GLFWwindow* window = glfwCreateWindow(1280, 720, "ImGui+demoscene example", nullptr, nullptr);
    if (!window) return 1;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);

    const GLuint program = glCreateProgram();
    const GLuint vs = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vs, 1, &kVertexSource, nullptr);
    glCompileShader(vs);
    glAttachShader(program, vs);
    const GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
    const GLchar* fragment = source.c_str();
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(fs, 1, &fragment, &length);
    glCompileShader(fs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glUseProgram(program);

    using clock = std::chrono::steady_clock;
    frame(window, program, 0.0f);
    printf("first\n");
    fflush(stdout);
    const auto start = clock::now();
    for (int i = 0; i < frames; ++i) frame(window, program, static_cast<float>(i));
    const double seconds = std::chrono::duration<double>(clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    printf("frame %.9f rss %ld\n", seconds / frames, usage.ru_maxrss);
    glfwTerminate();
    return 0;
}
