// The contract warnings, found from a linked program's active uniforms and the source's
// declarations.
#include "source/contract_check.h"

#include "platform/gl_entry_points.h"
#include "source/annotations.h"
#include "source/dialect.h"
#include "source/dialect_inputs.h"
#include "source/isf.h"
#include "source/source_text.h"
#include "source/uniform_contract.h"
#include "source/uniform_values.h"

#include <cctype>
#include <cstring>
#include <set>

// All mutable state of this file.
static bool g_name_sound_inputs = false;

// The flag keeps its last value for every later contract_warnings call, so set it before asking
// for the warnings. It gates the sound notes alone; warnings are reported either way.
void name_sound_inputs(bool named) { g_name_sound_inputs = named; }

// A plain search of a fixed table. A sampler type missing from it would be handled by
// contract_warnings as an ordinary uniform, so a newly supported type has to be added here.
bool is_sampler_type(GLenum type) {
    static const GLenum kSamplers[] = {
        GL_SAMPLER_1D, GL_SAMPLER_2D, GL_SAMPLER_3D, GL_SAMPLER_CUBE, GL_SAMPLER_1D_SHADOW,
        GL_SAMPLER_2D_SHADOW, GL_SAMPLER_1D_ARRAY, GL_SAMPLER_2D_ARRAY, GL_SAMPLER_1D_ARRAY_SHADOW,
        GL_SAMPLER_2D_ARRAY_SHADOW, GL_SAMPLER_CUBE_SHADOW, GL_SAMPLER_2D_RECT,
        GL_SAMPLER_2D_RECT_SHADOW, GL_SAMPLER_BUFFER, GL_SAMPLER_2D_MULTISAMPLE,
        GL_SAMPLER_2D_MULTISAMPLE_ARRAY, GL_SAMPLER_CUBE_MAP_ARRAY, GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW,
        GL_INT_SAMPLER_1D, GL_INT_SAMPLER_2D, GL_INT_SAMPLER_3D, GL_INT_SAMPLER_CUBE,
        GL_INT_SAMPLER_1D_ARRAY, GL_INT_SAMPLER_2D_ARRAY, GL_INT_SAMPLER_2D_RECT,
        GL_INT_SAMPLER_BUFFER, GL_INT_SAMPLER_2D_MULTISAMPLE, GL_INT_SAMPLER_2D_MULTISAMPLE_ARRAY,
        GL_INT_SAMPLER_CUBE_MAP_ARRAY, GL_UNSIGNED_INT_SAMPLER_1D, GL_UNSIGNED_INT_SAMPLER_2D,
        GL_UNSIGNED_INT_SAMPLER_3D, GL_UNSIGNED_INT_SAMPLER_CUBE, GL_UNSIGNED_INT_SAMPLER_1D_ARRAY,
        GL_UNSIGNED_INT_SAMPLER_2D_ARRAY, GL_UNSIGNED_INT_SAMPLER_2D_RECT,
        GL_UNSIGNED_INT_SAMPLER_BUFFER, GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE,
        GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE_ARRAY, GL_UNSIGNED_INT_SAMPLER_CUBE_MAP_ARRAY};
    for (GLenum sampler : kSamplers)
        if (type == sampler) return true;
    return false;
}

// Needs a current GL context and a linked program. The list keeps the driver's index order, which
// need not be the order of the declarations.
std::vector<ActiveUniform> active_uniforms(GLuint program) {
    std::vector<ActiveUniform> uniforms;
    // Starts at 0 because a failed query writes nothing: the loop is then skipped and the list is
    // empty.
    GLint count = 0;
    gl_entry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv")(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        // Room for 255 characters and the terminator; GL cuts a longer name to fit.
        char raw[256] = {0};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl_entry<PFNGLGETACTIVEUNIFORMPROC>("glGetActiveUniform")(
            program, static_cast<GLuint>(i), sizeof raw, &length, &size, &type, raw);
        // GL's length leaves out the terminator, so the string holds exactly the name.
        std::string name(raw, static_cast<size_t>(length));
        // GL reports an array by its first element: "weights[0]" becomes "weights", the form in
        // which the source declares it and the lookups by name expect it.
        const size_t bracket = name.find('[');
        if (bracket != std::string::npos) name.resize(bracket);
        uniforms.push_back(ActiveUniform{name, type, size});
    }
    return uniforms;
}

// The varyings are checked from the text alone, then the uniforms from the linked program, so the
// lines come in that order and the notes stand among the warnings. Both channel arrays are indexed
// up to kChannelCount - 1; channel_sounds may be null.
std::vector<std::string> contract_warnings(const std::string& file, const std::string& source,
                                           GLuint program, const bool channel_given[4],
                                           const std::string* channel_sounds) {
    // A declaration inside a comment must not count. The offsets found below are into this text,
    // so file_position is given it too, not source.
    const std::string text = without_comments(source);
    std::vector<std::string> warnings;

    for (const Declaration& d : declarations(text, "varying")) {
        for (const auto& n : d.names) {
            // Only these two names are handed over by the built-in vertex shader; other varyings
            // pass without a word.
            if ((n.first == "org" || n.first == "dir") && d.type != "vec3")
                warnings.push_back(file_position(file, text, n.second) + ": warning: varying '" +
                                   n.first + "' is declared " + d.type +
                                   ", but the vertex shader hands it over as vec3");
        }
    }
    // Without a program there is nothing to ask GL, so no GL call is made and the varying warnings
    // still reach the caller.
    if (!program) return warnings;

    const std::vector<Declaration> uniforms = declarations(text, "uniform");
    // Where name is declared as a uniform in the source, and with which type.
    auto declared = [&](const std::string& name, std::string* type) -> std::string {
        // The first declaration wins when a name is declared more than once, say in two branches
        // of an "#if".
        for (const Declaration& d : uniforms)
            for (const auto& n : d.names)
                if (n.first == name) {
                    *type = d.type;
                    return file_position(file, text, n.second);
                }
        // Not declared in the source, as with an input that a prelude adds: the message names the
        // file without a position, and *type keeps the caller's fallback.
        return file;
    };
    // The inputs the source's host format declares (an ISF source's INPUTS) are the shader's
    // own, whatever their names.
    std::set<std::string> host_inputs;
    std::vector<IsfInput> isf_inputs;
    // For any other source the list stays empty, and the ISF steps below do nothing.
    if (is_isf(source)) isf_inputs = read_isf_header(source).inputs;
    // Sound inputs are named only when asked for (by their own notes below).
    auto note = [&](const std::string& line) {
        if (g_name_sound_inputs) warnings.push_back(line);
    };
    for (const IsfInput& input : isf_inputs) host_inputs.insert(input.name);
    // Samplers a Fragmentarium "file[NAME]" gives a picture.
    std::set<std::string> pictured;
    // The quick search spares most sources the parsing. It looks in source, not text, so
    // annotations written inside comments are found.
    if (source.find("file[") != std::string::npos)
        for (const Annotation& annotation : read_annotations(source, file).annotations)
            if (!annotation.picture.empty()) pictured.insert(annotation.name);
    // What a sound input hears, for its note.
    const std::string heard = "the first sound file given with --channel N=SOUND, else the "
                              "microphone (in the window; a render hears silence)";
    for (const ActiveUniform& uniform : active_uniforms(program)) {
        const std::string& name = uniform.name;
        const GLenum type = uniform.type;
        const GLint size = uniform.size;
        // GL may list its built-in uniforms as active too; they are not the author's to declare or
        // set.
        if (name.compare(0, 3, "gl_") == 0) continue;
        for (const IsfInput& input : isf_inputs)
            if (input.name == name && (input.type == "audio" || input.type == "audioFFT"))
                note(file + ": note: '" + name + "' reads sound: the " +
                                   (input.type == "audio" ? "waveform" : "spectrum") + " of " + heard);
        UniformShape shape;
        std::string declared_type = "another type";
        const std::string where = declared(name, &declared_type);
        // An ISF input that shares a name with a contract uniform skips the lookup, so its type is
        // not held against the contract's.
        const UniformEntry* entry = host_inputs.count(name) ? nullptr : find_uniform(name.c_str());
        const char* dialect_type = nullptr;
        GLenum dialect_gl_type = 0;
        int array_size = 1;
        // The size test is one-sided, since GL may report fewer elements than declared when the
        // last ones are unused: against an array_size of 4, 3 passes and 5 warns.
        if (!entry && is_dialect_input(name.c_str(), &dialect_type, &dialect_gl_type, &array_size)) {
            // Another tool's input: set with its home meaning, when of its home type.
            if ((dialect_gl_type != type && !is_dialect_input_of_type(name.c_str(), type)) ||
                size > array_size)
                warnings.push_back(where + ": warning: uniform '" + name + "' is declared " +
                                   declared_type + ", but the workbench sends " + dialect_type +
                                   ": it is never set");
            // Stays -1 for an input that is no channel, which skips both channel checks below.
            // "iChannel2" gives 2; "iChannel7" stays at -1.
            int channel = -1;
            // Shadertoy's four (the VS Code extension's others are fed by their lines alone).
            if (name.size() == 9 && name.compare(0, 8, "iChannel") == 0 && name[8] < '0' + kChannelCount)
                channel = name[8] - '0';
            // Treated as channel 0, so it shares that channel's sound note and missing-image
            // warning.
            if (name == "u_cubeMap") channel = 0;
            if (channel >= 0 && channel_sounds && !channel_sounds[channel].empty())
                note(where + ": note: '" + name + "' reads sound: the spectrum and "
                                   "waveform of " + channel_sounds[channel]);
            if (name == "texFFT" || name == "texFFTSmoothed" || name == "texFFTIntegrated")
                note(where + ": note: '" + name + "' reads sound: the " +
                                   (name == "texFFT"           ? "spectrum"
                                    : name == "texFFTSmoothed" ? "smoothed spectrum"
                                                               : "integrated spectrum") +
                                   " of " + heard);
            // Only channel_given silences this; an entry in channel_sounds does not. A samplerCube
            // iChannel1 without an image is told "--channel 1=cube:FILE".
            if (channel >= 0 && !channel_given[channel])
                warnings.push_back(where + ": warning: '" + name + "' is sampled but has no "
                                   "image (give one with --channel " + std::to_string(channel) +
                                   (type == GL_SAMPLER_CUBE ? "=cube:FILE" : "=IMAGE.png") +
                                   "): it is black");
            // Dialect inputs end here: entry is null for them, so the chain below would take them
            // for unknown uniforms.
            continue;
        }
        // The first matching branch decides, and the empty ones matter: they keep a valid uniform
        // from falling through to a later warning.
        if (!entry && is_sampler_type(type) && pictured.count(name)) {
            // Its picture is its image.
        } else if (!entry && is_sampler_type(type)) {
            // A sampler that is never set holds 0, hence texture unit 0.
            warnings.push_back(where + ": warning: sampler '" + name +
                               "' is not one the workbench gives an image: " +
                               (type == GL_SAMPLER_2D ? "as in GL, it reads texture unit 0 "
                                                        "(iChannel0's image, or black)"
                                                      : "it reads black"));
        } else if (!entry && !uniform_shape(type, &shape)) {
            warnings.push_back(where + ": warning: uniform '" + name +
                               "' gets no control (a non-square matrix or a double has none): "
                               "it keeps its initial value");
        } else if (!entry && size > kMaxArrayControls) {
            // Exactly kMaxArrayControls elements still get a control each; the warning starts at
            // one more.
            warnings.push_back(where + ": warning: uniform '" + name + "' has " +
                               std::to_string(size) + " elements: the first " +
                               std::to_string(kMaxArrayControls) +
                               " get controls, the others keep their initial values");
        } else if (!entry) {
            // One of the shader's own: it has a control (an array one for each element) and
            // takes --set.
        } else if (entry->type != type || size != 1) {
            // A contract uniform must match exactly: GL gives size 1 for a non-array, so a longer
            // array is refused even when its element type is right.
            warnings.push_back(where + ": warning: uniform '" + name + "' is declared " +
                               declared_type + ", but the workbench sends " + entry->glsl_type +
                               ": it is never set");
        }
    }
    return warnings;
}
