// The Interactive Shader Format: a source that begins with a comment holding one JSON object
// (INPUTS, PASSES, ...). The host declares each INPUT as a uniform (an "audio" or "audioFFT"
// one as a sampler2D of one row, the sound heard's waveform or spectrum), gives the runtime names
// (TIME, TIMEDELTA, FRAMEINDEX, DATE, RENDERSIZE, PASSINDEX, isf_FragNormCoord) and the
// IMG_ forms of image access, and draws the PASSES in order into named buffers.
#pragma once

#include "source/annotations.h"

#include <functional>
#include <string>
#include <vector>

struct IsfInput {
    std::string name;
    std::string type;  // "float", "bool", "long", "color", "point2D", "event", "image", "cube", ...
    std::string label;
    bool has_default = false;
    float value[4] = {0, 0, 0, 0};
    bool has_range = false;
    float low = 0.0f, high = 1.0f;
    std::vector<int> values;           // a long's choices
    std::vector<std::string> labels;   // and their names
    int channel = -1;                  // an image's channel
    std::string path;                  // an IMPORTED image's file, as the header names it
    std::vector<std::string> faces;    // an IMPORTED cube's six files, +X to -Z, when named so
    int width = 0;                     // an audio input's texture's width (its MAX, or the default)
};

// The widths of the sound inputs' textures ("audio": samples, "audioFFT": bins) when their MAX
// asks for none, and the most they may be.
const int kIsfWaveformWidth = 512, kIsfMaxWaveformWidth = 4096;
const int kIsfSpectrumWidth = 512, kIsfMaxSpectrumWidth = 512;

struct IsfPass {
    std::string target;  // "" for a pass that draws the output
    bool persistent = false;
    bool float_buffer = false;  // FLOAT: its buffer holds 32-bit floats, else 8 bits a channel
    int buffer = -1;     // the buffer it draws into (its target's), -1 for the output
    std::string width, height;  // expressions of $WIDTH and $HEIGHT; "" for the image's
};

struct IsfHeader {
    bool present = false;   // the source begins with the JSON comment
    bool readable = false;  // and it is JSON the header can be read from
    std::string error;      // why not, when present but not readable
    // Where the comment is; for a header that cannot be read, where the problem is (the place
    // the JSON reader stopped, the input that cannot be given).
    int line = 1, column = 1;
    std::vector<IsfInput> inputs;
    std::vector<IsfPass> passes;
    std::vector<std::string> targets;  // the buffers' names, in the order they are first drawn
    int target_channel_base = 0;       // the channel of the first buffer (images come first)
};

// True when the source begins (after white space) with a comment whose text is a JSON
// object: "/*{" with any white space between.
bool is_isf(const std::string& text);

IsfHeader read_isf_header(const std::string& text);

// The stage a prelude is for: the fragment shader with the host's own vertex shader (which
// gives isf_FragNormCoord from gl_FragCoord), the fragment shader beside an author's vertex
// shader (isf_FragNormCoord a varying), or that vertex shader itself (isf_vertShaderInit()).
enum class IsfStage { fragment, fragment_of_vertex, vertex };

// What the host declares before the author's first line, for the pass of that index. A
// uniform the author's code (without comments) declares itself, as older sources do
// ("uniform float TIME;", "uniform sampler2D inputImage;"), is left to that declaration.
std::string isf_prelude(const IsfHeader& header, int pass_index, IsfStage stage = IsfStage::fragment,
                        const std::string& code = "");

// The GLSL version an ISF source without a "#version" is compiled at, from its code (without
// comments): 130 in the compatibility profile, where gl_FragColor, texture2D and varying are
// still there and GLSL 1.30's functions and operators too (round, trunc, %, integer
// division, texture lod in a fragment shader) and int converts to float; 120 when the code
// uses a word GLSL 1.30 made a keyword (smooth, flat, noperspective, uint...) as a name.
int isf_glsl_version(const std::string& code);

// The vertex shader an ISF source brings: "NAME.vs" beside "NAME.fs" (any case of the
// extension); "" when there is none.
std::string isf_vertex_file(const std::string& file);

// The controls of the INPUTS: defaults, ranges, labels, choices, colours, buttons.
std::vector<Annotation> isf_annotations(const IsfHeader& header);

// The value of an input named in a size expression ("$trailCount"); false for a name that is
// no number input.
using IsfValueOf = std::function<bool(const std::string& name, double* value)>;

// How deep parentheses, signs and function calls may nest in a size expression.
const int kMaxSizeDepth = 100;

// The size of a pass from its WIDTH or HEIGHT expression ("$WIDTH/2", "floor($HEIGHT*0.5)",
// "$trailCount", "1"), the image's size and the inputs' values; false with *error when the
// expression cannot be read.
bool isf_pass_size(const std::string& expression, int width, int height, const IsfValueOf& value_of,
                   int* size, std::string* error);

// The value of a number input (float, long, bool) at its DEFAULT, for size expressions read
// before any control exists.
IsfValueOf isf_default_values(const IsfHeader& header);
