// A shader of several passes, as people keep them: Shadertoy's JSON export (Common, Buffer A–D,
// Image), the VS Code extension's "#iChannelN "file://pass.glsl"" and "self" lines, and
// glslViewer's one file with "#ifdef BUFFER_0" sections, and ISF's PASSES. Each form is read into the same set:
// passes in drawing order, each with its text, the buffer it draws into and what its
// samplers read. A file of none of these forms is one image pass.
#pragma once

#include "source/dialect.h"
#include "source/includes.h"

#include <string>
#include <vector>

// Buffers a Shadertoy set may draw into (its A to D).
const int kMaxBuffers = 4;

// Buffers any set may draw into (ISF's named TARGETs, glslViewer's BUFFER_N), and passes any
// set may have: a bound that readers check and report, so a header cannot ask for thousands.
const int kMaxSetBuffers = 16;
const int kMaxSetPasses = 64;

enum class ChannelFilter { nearest, linear, mipmap };

// ISF's sound inputs: the waveform ("audio") and the spectrum ("audioFFT") of the sound heard.
enum class SoundInput { none, waveform, spectrum };

// What one sampler of a pass reads: a buffer or an image file, and how.
struct PassInput {
    std::string sampler;  // the sampler uniform it feeds ("iChannel1", "u_buffer0")
    std::string label;    // how messages name it ("IMPORTED 'tex'"); "" for by its sampler
    int channel = -1;     // its Shadertoy channel (for iChannelResolution), -1 for none
    int buffer = -1;      // the buffer it reads, or -1 for an image
    std::string image;    // the image file it reads ("" with buffer -1: nothing, black)
    ChannelFilter filter = ChannelFilter::linear;
    bool repeat = false;
    bool mirror = false;  // with repeat: every other repeat mirrored
    bool vflip = false;   // images only: rows top first, as Shadertoy's vflip says
    bool volume = false;  // the image file is a volume, read by a sampler3D
    bool keyboard = false;  // reads the keyboard's texture (image "")
    bool camera = false;    // reads a camera (image: its device, "" for the first)
    bool microphone = false;  // reads the microphone's sound texture (image "")
    SoundInput sound = SoundInput::none;  // reads a form of the sound heard (image "")
    int sound_width = 0;    // that form's width asked for; 0 for its own
    bool cube = false;      // the image file names a cube map, read by a samplerCube
    std::vector<std::string> cube_faces;  // or its six faces' files, +X to -Z (image: the first)
    bool cube_buffer = false;  // reads the cube map Cube A draws (image "")
};

struct PassSource {
    std::string name;        // "Buffer A", "Image", a pass file's name
    int target = -1;         // the buffer it draws into; -1: the image itself (or Cube A)
    bool cube = false;       // Cube A: draws the six faces of the cube buffer
    std::string file;        // the name its messages start with before they are placed
    AssembledSource source;  // its text, and where each line of it came from
    PrepareOptions options;
    std::vector<PassInput> inputs;
    // The size of the buffer it draws into, as expressions of the image's ("$WIDTH/2");
    // "" for the image's own.
    std::string width, height;
    // The buffer it draws into keeps its last frame (else it is zero at each frame's start),
    // and holds 32-bit floats (else 8 bits a channel, 0 to 1).
    bool persistent = true;
    bool float_buffer = true;
    // Fragmentarium's "#buffer": the frames the pass draws accumulate in its buffer, which is
    // zeroed at any change of what it draws (subframe, the count, starts again at 0), and
    // stop after g_held_samples frames when the program reads subframe.
    bool accumulates = false;
    // A vertex shader of the pass's own (ISF's "NAME.vs", glslViewer's "NAME.vert"), linked
    // instead of the workbench's: the author's text, read from vertex_file, with what its host
    // declares before it (vertex_prelude) and after it (vertex_epilogue). The builder puts
    // the fragment shader's version line first when the text names none, and defines
    // orvalis_vertex_position, the rectangle's corner. A section of a larger file (a
    // "#vertex" block) is given with the lines before it left empty, so that messages keep
    // the file's line numbers. Empty text: the workbench's own.
    std::string vertex_file;
    std::string vertex;
    std::string vertex_prelude, vertex_epilogue;
};

struct ShaderSet {
    std::vector<PassSource> passes;  // in drawing order; the last one is the image shown
    std::vector<std::string> files;  // every file read, the named one first
    std::vector<std::string> warnings;  // "FILE:LINE:COLUMN: warning: ..." about inputs
    bool multipass = false;  // false: one image pass of one file, the plain workbench case
    bool channels_in_every_pass = false;  // --channel feeds every pass, not the shown one alone
    // Shadertoy's sound (mainSound): a JSON export's Sound pass, with Common in front, or the
    // text of a file that defines mainSound; has_sound false when there is none.
    bool has_sound = false;
    PassSource sound;
};

// The message with a leading "FILE:LINE" of a pass's assembled text turned into the file and
// line its text came from.
std::string place_pass_message(const std::string& message, const PassSource& pass);
