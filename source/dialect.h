// Shaders as other tools write them. A fragment shader written for the workbench's own
// contract (no "#version", its own main) is compiled exactly as it is. Others are fitted
// without moving any of the author's lines:
//   - Shadertoy's mainImage without a main: compiled as GLSL ES 3.00 as there, with its
//     inputs declared (but those the source declares itself) and a main that calls it;
//   - the VS Code extension's main of its own, using Shadertoy's inputs (or the extension's
//     iGlobalTime, iMouseButton, iChannel4 to iChannel9) without declaring them: compiled as
//     GLSL ES 3.00 with them declared, gl_FragColor (or fragColor) its output;
//   - a source with "precision" statements outside "#ifdef GL_ES", or an ES extension, and
//     no "#version" (WebGL 1): compiled as GLSL ES 1.00, which is what it was written in;
//   - a source with a "#version" of its own: linked with a vertex shader of that version;
//   - "#iChannelN "file://PATH"" lines (N 0 to 9) name channel images and never reach GL,
//     nor do "#iVertex", "#iKeyboard", "#iFirstPersonControls" and "#StrictCompatibility";
//   - an ISF source (a JSON comment first): its host's declarations before the author's lines.
#pragma once

#include "source/annotations.h"
#include "source/source_text.h"

#include <string>
#include <vector>

// The fixed vertex shader: passes clip-space vertices through and hands every fragment a ray
// origin (org) and an unnormalised ray direction (dir) looking down -z.
extern const char* const kVertexShaderSource;

// The vertex attribute a generated vertex shader reads its position from (location 0, where
// the compatibility profile puts glVertex too).
extern const char* const kPositionAttribute;

// Shadertoy's channels, iChannel0 to iChannel3: what the command line and a single pass feed.
const int kChannelCount = 4;
// The VS Code extension's channels, iChannel0 to iChannel9: what "#iChannelN" lines may name.
const int kExtensionChannelCount = 10;

struct PreparedShader {
    std::string fragment;   // the text GL compiles
    std::string vertex;     // the vertex shader it links with
    bool native = true;         // fragment is the source itself
    bool native_vertex = true;  // vertex is the fixed one
    bool shadertoy = false; // mainImage is called by a generated main
    // The images "#iChannelN" lines name, as written there (without "file://"), and the
    // lines they are on; "" and 0 for none.
    std::string channel_path[kExtensionChannelCount];
    int channel_line[kExtensionChannelCount] = {};
    // Their sampler settings, "#iChannelN::KEY "VALUE"" lines, as "KEY VALUE".
    std::vector<std::string> channel_settings[kExtensionChannelCount];
    SourceMapping mapping;  // how fragment's positions map onto the source
    // The controls' annotations the source holds, taken out of fragment (rewritten then, and
    // fragment is what GL compiles even in the workbench's own dialect), and the warnings
    // about those that cannot be read.
    std::vector<Annotation> annotations;
    std::vector<std::string> annotation_warnings;
    bool rewritten = false;
    bool keyboard = false;  // "#iKeyboard": the keyboard's functions and key names declared
    bool strict_compatibility = false;  // "#StrictCompatibility" (the VS Code extension's)
    // "#iVertex "file://PATH"": the pass's own vertex shader, as written there (without
    // "file://"), and its line; "" and 0 for none.
    std::string vertex_path;
    int vertex_line = 0;
    // "#iFirstPersonControls": iViewMatrix declared, moved by the first-person camera.
    bool first_person = false;
};

// How a pass of several is compiled.
struct PrepareOptions {
    bool keep_alpha = false;        // a buffer pass: Shadertoy's colour is written whole
    bool shadertoy_inputs = false;  // a pass of Shadertoy's: a main of its own gets the inputs
    bool shadertoy_form = false;    // Shadertoy's form whatever the text (a JSON export's pass)
    std::string file;               // the name warnings about annotations start with
    int isf_pass = 0;               // an ISF source's pass (its PASSINDEX)
    bool own_vertex = false;        // the pass links a vertex shader of its own (ISF's .vs)
    // Shadertoy's channels that read a volume: declared sampler3D, not sampler2D.
    bool volume_channel[kExtensionChannelCount] = {};
    bool cube_face = false;  // Cube A: the main calls mainCubemap for a face's directions
    // Those that read a cube map: declared samplerCube.
    bool cube_channel[kExtensionChannelCount] = {};
    // Shadertoy's sound pass: the main writes, for its pixel's sample of a block, what
    // mainSound gives (red left, green right), in either of its forms: mainSound(int samp,
    // float time) or the older mainSound(float time). The block's first sample is
    // orvalis_first_sample and iBlockOffset its time; it starts at row orvalis_first_row, and a
    // row holds orvalis_block_width samples.
    bool sound = false;
};

// True when the source defines or calls Shadertoy's mainSound and has no main of its own
// (comments and directives not counted): it has a sound. Its image pass, without a
// mainImage, draws black.
bool defines_main_sound(const std::string& source);

// Only the "#iChannelN" and "#iVertex" lines of a source (channel_path, channel_line,
// channel_settings, vertex_path, vertex_line), read as prepare_shader reads them, without
// preparing anything else.
PreparedShader read_channel_lines(const std::string& source);

// What the VS Code extension gives a pass's own vertex shader ("#iVertex") before its text:
// Shadertoy's inputs that the text uses without declaring them, and gl_VertexID as the
// number of the rectangle's corner (0 to 3 in the order it is drawn: top right, top left,
// bottom left, bottom right), so that a triangle made from gl_VertexID % 3 is drawn whole
// once whichever way the driver cuts the rectangle.
std::string vscode_vertex_prelude(const std::string& vertex_text);

// The first-person camera's kind ("#iFirstPersonControls"), as an annotation's camera.
extern const char* const kFirstPersonCamera;

// Prepares a source for GL.
PreparedShader prepare_shader(const std::string& source, const PrepareOptions& options = {});
