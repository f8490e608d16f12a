// The annotations shader authors write for their tools' controls, read and taken out of the
// text the driver gets (blanked, so no line or column moves):
//   Fragmentarium / Synthclipse: "uniform float Detail; slider[-7,-2.3,0]" (min, default,
//     max; vectors as "(x,y,z)"), "color[r,g,b]", "color[min,default,max,r,g,b]" (a colour
//     and its strength), "checkbox[true]", "direction[(x,y,z)]", "Locked" after them,
//     "#group NAME" lines (every uniform declared under one is in that group, annotated or
//     not: an annotation of only the name and group says so), "#preset NAME" ...
//     "#endpreset" blocks of "Name = value" lines (read as presets), and its host's lines:
//     "#info TEXT" (the shader's description), "#camera 2D" / "#camera 3D" (which uniforms
//     the mouse and keys move), "uniform sampler2D tex; file[picture.jpg]" (a picture the
//     sampler reads) with "#TexParameter tex GL_TEXTURE_WRAP_S GL_REPEAT" lines, "#replace
//     "FROM" "TO"" (FROM replaced by TO in every line after it), "Locked", "NotLocked" and
//     "NotLockable" after a slider (taken as a plain slider), and "#donotrun", which marks an
//     include file: run as the main file it becomes an "#error" saying so (the includes
//     blank it in an included file);
//   the VS Code extension: "#iUniform float gain = 0.5 in { 0.0, 2.0 } step 0.1" lines, which
//     also declare the uniform ("color3"/"color4" for colours).
#pragma once

#include <string>
#include <vector>

struct Annotation {
    std::string name;      // the uniform's
    std::string group;     // the "#group" it is under ("" for none)
    bool has_default = false;
    double value[16] = {};  // its default, components in order
    int value_count = 0;
    bool has_range = false;
    float low = 0.0f, high = 1.0f;
    bool colour = false;
    // A colour and a strength (Fragmentarium's "color[min,default,max,r,g,b]" of a vec4): the
    // value is r, g, b and the strength, which alone takes the range.
    bool strength = false;
    bool event = false;                      // a button: true for one frame
    std::string label;                       // shown in place of the name ("" for none)
    std::vector<int> choice_values;          // a choice of whole numbers
    std::vector<std::string> choice_labels;  // and their names
    bool host_input = false;  // the host format declares it (an ISF INPUT): the shader's own
    int line = 0, column = 0;  // where the annotation is
    // A line of a "#preset NAME" block: in preset NAME, the uniform takes the value text.
    std::string preset;
    std::string preset_value;
    // Lines of Fragmentarium's host, each an annotation of no uniform (name "") but for the
    // sampler's: "#info" text, "#camera" kind ("2D" or "3D"), a sampler's "file[NAME]" picture
    // (looked up from picture_from, the file the text was read as) and a "#TexParameter" of
    // the sampler name (texture_parameter "GL_TEXTURE_WRAP_S", texture_value "GL_REPEAT").
    std::string info;
    std::string camera;
    std::string picture;
    std::string picture_from;
    std::string texture_parameter, texture_value;
};

struct AnnotatedText {
    std::string text;  // what the driver gets
    std::vector<Annotation> annotations;
    std::vector<std::string> warnings;  // "FILE:LINE:COLUMN: warning: ..."
    bool changed = false;  // text is not the source itself
};

// Reads the annotations of source (named file in warnings).
AnnotatedText read_annotations(const std::string& source, const std::string& file);
