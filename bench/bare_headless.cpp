// The bare reference for the headless modes: a minimal program that makes the same EGL
// surfaceless compatibility context and builds the same program from the same sources; with
// "render", it also draws the same rectangle into a framebuffer of 1280 x 720 and reads it
// back. Nothing else: no messages, no contract checks, no PNG. With "frames", it draws N
// frames of WIDTH x HEIGHT (t of each frame from its index at 60 a second), reading each back
// and writing it to stdout as a binary PPM image: the least a frame stream can do.
//
//   bare_headless check|render SHADER_FILE
//   bare_headless frames SHADER_FILE N WIDTH HEIGHT
#define GL_GLEXT_PROTOTYPES
#define EGL_EGLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

static const char* const kVertexSource =
    "varying vec3 org,dir;void main(){gl_Position=gl_Vertex;org=vec3(0,0,0);"
    "dir=normalize(-vec3(-gl_Vertex.x*1.333,-gl_Vertex.y,1));}";

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const bool render = strcmp(argv[1], "render") == 0;
    const bool frames = strcmp(argv[1], "frames") == 0 && argc >= 6;
    std::stringstream text;
    text << std::ifstream(argv[2], std::ios::binary).rdbuf();
    const std::string source = text.str();

    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                                  EGL_DEFAULT_DISPLAY, nullptr);
    eglInitialize(display, nullptr, nullptr);
    eglBindAPI(EGL_OPENGL_API);
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(display, config_attributes, &config, 1, &count);
    const EGLint context_attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                         EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) return 1;

    const GLuint program = glCreateProgram();
    const GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vertex, 1, &kVertexSource, nullptr);
    glCompileShader(vertex);
    const GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    const char* fragment_source = source.c_str();
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(fragment, 1, &fragment_source, &length);
    glCompileShader(fragment);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glUseProgram(program);

    if (render) {
        GLuint framebuffer = 0, colour = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1280, 720);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glViewport(0, 0, 1280, 720);
        glUniform2f(glGetUniformLocation(program, "resolution"), 1280.0f, 720.0f);
        glUniform1f(glGetUniformLocation(program, "ganma"), 1.0f);
        glUniform1f(glGetUniformLocation(program, "_far"), 1.0f);
        glUniform1i(glGetUniformLocation(program, "beat"), 1);
        glUniform1f(glGetUniformLocation(program, "r"), 0.001f);
        glRecti(1, 1, -1, -1);
        std::vector<unsigned char> pixels(1280 * 720 * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 1280, 720, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    }
    if (frames) {
        const int frame_count = atoi(argv[3]), width = atoi(argv[4]), height = atoi(argv[5]);
        GLuint framebuffer = 0, colour = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glViewport(0, 0, width, height);
        glUniform2f(glGetUniformLocation(program, "resolution"), static_cast<float>(width),
                    static_cast<float>(height));
        glUniform1f(glGetUniformLocation(program, "ganma"), 1.0f);
        glUniform1f(glGetUniformLocation(program, "_far"), 1.0f);
        glUniform1i(glGetUniformLocation(program, "beat"), 1);
        glUniform1f(glGetUniformLocation(program, "r"), 0.001f);
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        for (int i = 0; i < frame_count; ++i) {
            glUniform1f(glGetUniformLocation(program, "t"), static_cast<float>(i * 1000.0 / 60.0));
            glRecti(1, 1, -1, -1);
            glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
            printf("P6\n%d %d\n255\n", width, height);
            fwrite(pixels.data(), 1, pixels.size(), stdout);
        }
    }
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return 0;
}
