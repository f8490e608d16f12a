// A shader's own uniforms: every active uniform that is not one of the nine, not another
// tool's input and not a sampler. Each gets a value the frame sets (its default at first: the
// shader's initializer, or the identity for a matrix, whose zero would collapse every ray),
// which the window's controls and --set change and which lives across rebuilds while a
// uniform of that name and type stays.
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
    float value[16] = {};
    float defaults[16] = {};
    float low = 0.0f, high = 1.0f;  // the range its control shows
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

// "name = value" texts, in order.
using ValueTexts = std::vector<std::pair<std::string, std::string>>;

// A named set of values, applied over the defaults.
struct Preset {
    std::string name;
    ValueTexts values;
};

// The source's own presets ("#preset" blocks), in order, from the last build.
extern std::vector<Preset> g_source_presets;

// Lists the own uniforms of the programs now in use (after a build), keeping the value of
// each that was there before with the same name and type.
// Annotations in the sources give defaults, ranges, colours and groups.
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

// "a, b and c": the names of the own uniforms, for messages.
std::string own_uniform_names();
