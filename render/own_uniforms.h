// A shader's own uniforms: every active uniform that is not one of the nine, not another
// tool's input and not a sampler (an input its host format declares, such as an ISF INPUT,
// is its own whatever its name). Each gets a value the frame sets (its default at first: the
// shader's initializer, or the identity for a matrix, whose zero would collapse every ray),
// which the window's controls and --set change and which lives across rebuilds while a
// uniform of that name and type stays. An array's first kMaxArrayControls elements are each
// one, named "name[index]".
#pragma once

#include "source/annotations.h"
#include "source/uniform_values.h"

#include <GL/gl.h>

#include <string>
#include <utility>
#include <vector>

struct OwnUniform {
    std::string name;
    UniformShape shape;
    // In the uniform's own type, exactly: a float as the float the shader gets, an int or
    // uint as a whole number, a bool as 0 or 1 (see uniform_values.h).
    double value[16] = {};
    double defaults[16] = {};
    double low = 0.0, high = 1.0;    // the range its control shows
    bool colour = false;             // a colour editor rather than sliders
    bool strength = false;           // a vec4 colour's w is a strength, in low to high
    std::string group;               // the section of the window it is in ("" for none)
    std::string label;               // shown in place of the name ("" for none)
    bool event = false;              // a button that sets it true for one frame
    std::vector<int> choice_values;  // a choice among whole numbers, by name
    std::vector<std::string> choice_labels;
};

// The uniforms of the programs in use, in the order the first program lists them.
extern std::vector<OwnUniform> g_own_uniforms;
// Counts the listings of g_own_uniforms (each build), so that a frame tells a new list from
// the one it saw by one comparison.
extern unsigned long long g_own_uniforms_listing;

// "name = value" texts, in order.
using ValueTexts = std::vector<std::pair<std::string, std::string>>;

// A named set of values, applied over the defaults.
struct Preset {
    std::string name;
    ValueTexts values;
};

// The source's own presets ("#preset" blocks), in order, from the last build.
extern std::vector<Preset> g_source_presets;

// Fragmentarium's host lines of the last build: the description ("#info" lines, one a line)
// and the camera ("2D", "3D", or "" for none).
extern std::string g_source_info;
extern std::string g_source_camera;

// A picture a sampler reads (Fragmentarium's "uniform sampler2D tex; file[NAME]"): looked up
// beside the shader, then in the include folders (-I DIR, ORVALIS_INCLUDE_PATH), read with the
// channels' picture reader and given a texture unit of its own from kFirstPictureUnit up
// (from kLastLowPictureUnit down to 8, where the driver has no such units). Its
// "#TexParameter" lines set its wrap (GL_REPEAT, GL_CLAMP, GL_CLAMP_TO_EDGE,
// GL_MIRRORED_REPEAT) and filters (GL_NEAREST, GL_LINEAR and the mipmap ones); without them
// it is linear and clamped to its edges.
struct SamplerPicture {
    std::string sampler;
    std::string path;  // the file read ("" when none was found)
    GLuint texture = 0;
    GLint unit = 0;
};
extern std::vector<SamplerPicture> g_sampler_pictures;
const GLint kFirstPictureUnit = 16;
const GLint kLastLowPictureUnit = 11;

// Lists the own uniforms of the programs now in use (after a build), keeping the value of
// each that was there before with the same name and type.
// Annotations in the sources give defaults, ranges, colours and groups, and the pictures of
// samplers, which are read here (a picture that cannot be had is said once on stderr, and
// its sampler reads black).
void list_own_uniforms(const std::vector<GLuint>& programs,
                       const std::vector<Annotation>& annotations = {});

// Sets each own uniform program has (the program is in use); locations were found when the
// uniforms were listed.
void upload_own_uniforms(GLuint program);

// Gives the named uniform the value text stands for; false with *error when there is no
// such uniform or the text is no value of its type.
bool set_own_uniform(const std::string& name, const std::string& text, std::string* error);

// Gives each named own uniform its value (after setting every one to its default, with
// from_defaults). Names the shader does not have are passed over; "NAME: what is wrong" for
// each value that is none of its uniform's type goes to *wrong.
void apply_values(const ValueTexts& values, bool from_defaults, std::vector<std::string>* wrong);

// True when name, one of the nine, is an input the shader's host format declares and so
// the shader's own: the workbench does not send it.
bool nine_name_is_own(const char* name);

// "a, b and c": the names of the own uniforms, for messages.
std::string own_uniform_names();
