// The application shell: start-up, one frame of the loop, shut-down, and the whole run.
#pragma once

#include "app/command_line.h"
#include "source/shader_params.h"

struct GLFWwindow;

const int kWindowWidth = 1280;
const int kWindowHeight = 720;
extern const char* const kWindowTitle;

// Prints a windowing-library error as "Error %d: %s\n" on stderr.
void glfw_error_callback(int error, const char* description);

// Start-up: the windowing library, the window with its current context, the first shader
// build, the start tick, the UI, the parameter defaults. Returns the window, or nullptr
// (with the library terminated) when the library or the window cannot be had.
GLFWwindow* start_workbench(ShaderParams& params);

// One pass of the frame loop, from event polling to the buffer swap.
void run_frame(GLFWwindow* window, ShaderParams& params);

// Shut-down: the UI, then the windowing library with the window and its context.
void stop_workbench();

// The whole run of the window the command line asks for; returns the process exit status (1
// when start-up fails, 2 when watch is set and shader.fs cannot be watched or --preset or
// --set names what the shader does not have, else 0). With watch, every finished save of
// shader.fs rebuilds the program at the next frame start. The own uniforms start from the
// values file beside the shader, then --preset and --set.
int run_workbench(const CommandLine& line);
