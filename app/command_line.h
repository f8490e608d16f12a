// The command line. With no arguments the workbench runs as it always has; the options add
// to it. Usage errors are the caller's to report (print_usage_error, exit status 2).
#pragma once

#include "platform/local_date.h"
#include "source/shader_params.h"
#include "source/source_files.h"

#include <string>
#include <utility>
#include <vector>

enum class RunMode {
    workbench,   // open the window (with watch set: rebuild on every save of shader_file)
    check,       // check shader_file and print its messages
    render,      // render shader_file into render_path (and its sound into audio_path)
    help,        // print the usage on stdout
    version,     // print the version on stdout
    usage_error  // print error and where help is on stderr, exit 2
};

struct CommandLine {
    RunMode mode = RunMode::workbench;
    bool watch = false;
    std::string shader_file = kDefaultShaderFile;  // the FILE operand
    std::string render_path;
    double time_ms = 0.0;           // "t" of the rendered frame
    int width = 1280, height = 720; // size of the rendered image
    int samples = 1;                // --samples: samples averaged a pixel
    int tile_side = 0;              // --tile-size: the largest side of a part drawn; 0: none asked
    float scale = 1.0f;             // --scale: the window's image drawn at this scale of its pixels
    int tiles = 0;                  // --tiles: 0 when heavy (the default), 1 always, 2 never
    int held_samples = 256;         // --held-samples: averaged while time is held (1: none)
    ShaderParams params;            // the uniforms of the rendered frame, after --set
    float resolution[2] = {0, 0};   // --set resolution=W,H; 0, 0: the image's size
    // --set of the shader's own uniforms, name and value, checked once it is built.
    std::vector<std::pair<std::string, std::string>> uniform_sets;
    std::string preset;             // --preset NAME; "" for none
    std::string channels[4];        // --channel N=IMAGE.png, by channel; "" for none
    std::vector<std::string> include_dirs;  // -I DIR, in order
    LocalDate date_start{2000, 1, 1, 0.0};  // --date: the date inputs' reading at time 0
    bool sequence = false;          // --frames given, or OUT is "-": frames in one process
    long long frames = 1;           // how many
    double fps = 60.0;              // frames a second of the sequence's time
    long long first_frame = 0;      // the number (and time) of the first
    std::string audio_path;         // --audio OUT.wav: the sound of the rendered span; "" for none
    double duration_seconds = 0;    // --duration S: the span of a sound rendered without images
    std::string error;              // what was wrong, for usage_error
};

// The most samples a pixel --samples takes.
const int kMostRenderSamples = 1024;

extern const char* const kUsage;
extern const char* const kVersionText;

// Prints "orvalis: ERROR" and "Try 'orvalis --help'." on stderr, as other tools do: the
// one useful line, not the whole help.
void print_usage_error(const std::string& error);

// Reads the arguments after the program's name. "--name=value" is the same as "--name value".
CommandLine parse_command_line(const std::vector<std::string>& args);
