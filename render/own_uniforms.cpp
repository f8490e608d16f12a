// A shader's own uniforms. Locations are found once per build, so a frame costs one
// glUniform call per uniform and nothing for a shader that has none.
#include "render/own_uniforms.h"

#include "media/channel_file.h"
#include "platform/gl_entry_points.h"
#include "platform/standard_streams.h"
#include "source/contract_check.h"
#include "source/includes.h"
#include "source/dialect_inputs.h"
#include "source/source_text.h"
#include "source/uniform_contract.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

// Where a program has an own uniform.
struct OwnLocation {
    GLuint program;
    size_t uniform;  // index into g_own_uniforms
    GLint location;
};

// All mutable state of this file.
std::vector<OwnUniform> g_own_uniforms;
unsigned long long g_own_uniforms_listing = 0;
std::vector<Preset> g_source_presets;
static std::vector<OwnLocation> g_locations;
// The shader's own uniforms that have no value of ours, so that --set can say why: each
// name with what it is.
static std::vector<std::pair<std::string, std::string>> g_without_value;
// The names of the nine that are the shader's own (a host's input), found when listing.
static std::vector<std::string> g_own_nine;
std::string g_source_info;
std::string g_source_camera;
std::vector<SamplerPicture> g_sampler_pictures;
// Where each program has a picture's sampler: (program, picture index, location).
static std::vector<OwnLocation> g_picture_locations;
// What was said about pictures that cannot be had, so that each is said once.
static std::set<std::string> g_said_pictures;

// True for a uniform the workbench sets or gives itself. One of the nine that the source's
// host format declares as an input is the shader's own.
static bool set_by_workbench(const ActiveUniform& uniform, const std::vector<Annotation>& annotations) {
    if (uniform.name.compare(0, 3, "gl_") == 0 || is_sampler_type(uniform.type)) return true;
    // What the workbench itself declares for a pass it prepares (Cube A's face).
    if (uniform.name.compare(0, 8, "orvalis_") == 0) return true;
    if (find_uniform(uniform.name.c_str())) {
        for (const Annotation& annotation : annotations)
            if (annotation.host_input && annotation.name == uniform.name) return false;
        return true;
    }
    const char* glsl = nullptr;
    unsigned type = 0;
    int size = 0;
    return is_dialect_input(uniform.name.c_str(), &glsl, &type, &size);
}

// The shader's own default: what the program holds after linking (its initializer, or 0),
// with a zero matrix made the identity.
static void read_default(GLuint program, GLint location, OwnUniform* uniform) {
    const UniformShape& shape = uniform->shape;
    if (shape.unsigned_integer) {
        GLuint values[4] = {0, 0, 0, 0};
        gl_entry<PFNGLGETUNIFORMUIVPROC>("glGetUniformuiv")(program, location, values);
        std::copy(values, values + shape.components, uniform->defaults);
    } else if (shape.integer || shape.boolean) {
        GLint values[4] = {0, 0, 0, 0};
        gl_entry<PFNGLGETUNIFORMIVPROC>("glGetUniformiv")(program, location, values);
        std::copy(values, values + shape.components, uniform->defaults);
    } else {
        GLfloat values[16] = {};
        gl_entry<PFNGLGETUNIFORMFVPROC>("glGetUniformfv")(program, location, values);
        std::copy(values, values + shape.components, uniform->defaults);
    }
    if (shape.matrix &&
        std::all_of(uniform->defaults, uniform->defaults + shape.components, [](double v) { return v == 0.0; })) {
        const int side = shape.components == 4 ? 2 : shape.components == 9 ? 3 : 4;
        for (int i = 0; i < side; ++i) uniform->defaults[i * side + i] = 1.0;
    }
}

// A range for a control that holds the default: 0 to 1 for a value in it, else around it.
static void default_range(OwnUniform* uniform) {
    double low = 0.0, high = uniform->shape.integer ? 10.0 : 1.0;
    for (int i = 0; i < uniform->shape.components; ++i) {
        const double v = uniform->defaults[i];
        if (v < low) low = uniform->shape.integer ? v : -std::ceil(-v);
        if (v > high) high = uniform->shape.integer ? v * 2 : std::ceil(v) * 2;
    }
    uniform->low = low;
    uniform->high = high;
}

// A number as a component of the shape holds it: a float rounded to float, a whole number
// within its integer type's range, a bool 0 or 1.
static double in_own_type(const UniformShape& shape, double value) {
    if (shape.boolean) return value != 0.0 ? 1.0 : 0.0;
    if (shape.unsigned_integer) return std::min(std::max(std::trunc(value), 0.0), 4294967295.0);
    if (shape.integer) return std::min(std::max(std::trunc(value), -2147483648.0), 2147483647.0);
    return static_cast<double>(static_cast<float>(value));
}

// What an annotation says of a uniform: its default, range, colour and group.
static void apply_annotation(const Annotation& annotation, OwnUniform* uniform) {
    if (annotation.has_default)
        for (int i = 0; i < std::min(annotation.value_count, uniform->shape.components); ++i)
            uniform->defaults[i] = in_own_type(uniform->shape, annotation.value[i]);
    if (annotation.has_range) {
        uniform->low = annotation.low;
        uniform->high = annotation.high;
    }
    uniform->colour = annotation.colour && !uniform->shape.integer && !uniform->shape.boolean &&
                      (uniform->shape.components == 3 || uniform->shape.components == 4);
    uniform->strength = annotation.strength && uniform->colour && uniform->shape.components == 4;
    uniform->group = annotation.group;
    uniform->label = annotation.label;
    uniform->event = annotation.event && uniform->shape.boolean && uniform->shape.components == 1;
    if (uniform->shape.integer && uniform->shape.components == 1 && !annotation.choice_values.empty()) {
        uniform->choice_values = annotation.choice_values;
        uniform->choice_labels = annotation.choice_labels;
    }
}

// Adds the uniform of program at location under name, or its location when an earlier
// program has it.
static void list_own_uniform(GLuint program, const std::string& name, const UniformShape& shape,
                             GLint location, const std::vector<Annotation>& annotations,
                             const std::vector<OwnUniform>& before) {
    size_t index = 0;
    while (index < g_own_uniforms.size() && g_own_uniforms[index].name != name) ++index;
    if (index == g_own_uniforms.size()) {
        OwnUniform uniform;
        uniform.name = name;
        uniform.shape = shape;
        read_default(program, location, &uniform);
        default_range(&uniform);
        // An array's elements ("w[1]") take what is said of the array ("w"): its group above all.
        const std::string declared = name.substr(0, name.find('['));
        for (const Annotation& annotation : annotations)
            if (annotation.name == declared && annotation.preset.empty() &&
                annotation.picture.empty() && annotation.texture_parameter.empty())
                apply_annotation(annotation, &uniform);
        std::copy(uniform.defaults, uniform.defaults + 16, uniform.value);
        // A value set before, under the same name and type, stays.
        for (const OwnUniform& old : before)
            if (old.name == uniform.name && old.shape.type == shape.type) {
                std::copy(old.value, old.value + 16, uniform.value);
                uniform.low = std::min(uniform.low, old.low);
                uniform.high = std::max(uniform.high, old.high);
            }
        if (find_uniform(name.c_str())) g_own_nine.push_back(name);
        g_own_uniforms.push_back(uniform);
    } else if (g_own_uniforms[index].shape.type != shape.type) {
        return;  // passes that disagree: the first one's type has the control
    }
    g_locations.push_back(OwnLocation{program, index, location});
}

// The GL value of a "#TexParameter" parameter or value name (0 for one not taken).
static GLenum texture_name(const std::string& name) {
    static const struct {
        const char* name;
        GLenum value;
    } kNames[] = {
        {"GL_TEXTURE_WRAP_S", GL_TEXTURE_WRAP_S},
        {"GL_TEXTURE_WRAP_T", GL_TEXTURE_WRAP_T},
        {"GL_TEXTURE_MIN_FILTER", GL_TEXTURE_MIN_FILTER},
        {"GL_TEXTURE_MAG_FILTER", GL_TEXTURE_MAG_FILTER},
        // Fragmentarium's own name for the magnification filter, as its files write it.
        {"GL_TEXTURE_MAX_FILTER", GL_TEXTURE_MAG_FILTER},
        {"GL_REPEAT", GL_REPEAT},
        // GL_CLAMP is clamping to the edge in the core profile's terms.
        {"GL_CLAMP", GL_CLAMP_TO_EDGE},
        {"GL_CLAMP_TO_EDGE", GL_CLAMP_TO_EDGE},
        {"GL_MIRRORED_REPEAT", GL_MIRRORED_REPEAT},
        {"GL_NEAREST", GL_NEAREST},
        {"GL_LINEAR", GL_LINEAR},
        {"GL_NEAREST_MIPMAP_NEAREST", GL_NEAREST_MIPMAP_NEAREST},
        {"GL_LINEAR_MIPMAP_NEAREST", GL_LINEAR_MIPMAP_NEAREST},
        {"GL_NEAREST_MIPMAP_LINEAR", GL_NEAREST_MIPMAP_LINEAR},
        {"GL_LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR},
    };
    for (const auto& known : kNames)
        if (name == known.name) return known.value;
    return 0;
}

// Says text on stderr, once in the process.
static void say_once(const std::string& text) {
    if (g_said_pictures.insert(text).second) print_text(stderr, "%s\n", text.c_str());
}

// Reads the picture of a sampler's "file[NAME]" into a texture with its "#TexParameter"
// settings; 0 when it cannot be had (said once).
static GLuint picture_texture(const Annotation& named, const std::vector<Annotation>& annotations,
                              std::string* path) {
    Texels picture;
    std::string error;
    for (const std::string& candidate : include_candidates(named.picture, named.picture_from, g_include_dirs)) {
        std::error_code missing;
        if (!std::filesystem::exists(candidate, missing)) continue;
        *path = candidate;
        break;
    }
    // The file's name alone: the line is the assembled text's, which may hold includes.
    const std::string where = named.picture_from + ": warning: file[" + named.picture + "]: ";
    if (path->empty()) {
        say_once(where + "not beside the shader nor in an include folder (-I DIR, " +
                 kIncludePathVariable + "): sampler '" + named.name + "' reads black");
        return 0;
    }
    if (!read_picture(*path, &picture, &error)) {
        say_once(where + "cannot read '" + *path + "' (" + error + "): sampler '" + named.name +
                 "' reads black");
        path->clear();
        return 0;
    }
    GLint wrap[2] = {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
    GLint min_filter = GL_LINEAR, mag_filter = GL_LINEAR;
    for (const Annotation& setting : annotations) {
        if (setting.texture_parameter.empty() || setting.name != named.name) continue;
        const GLenum parameter = texture_name(setting.texture_parameter);
        const GLint value = static_cast<GLint>(texture_name(setting.texture_value));
        const bool wrap_value = value == GL_REPEAT || value == GL_CLAMP_TO_EDGE || value == GL_MIRRORED_REPEAT;
        const bool mipmap = value == GL_NEAREST_MIPMAP_NEAREST || value == GL_LINEAR_MIPMAP_NEAREST ||
                            value == GL_NEAREST_MIPMAP_LINEAR || value == GL_LINEAR_MIPMAP_LINEAR;
        if ((parameter == GL_TEXTURE_WRAP_S || parameter == GL_TEXTURE_WRAP_T) && wrap_value)
            wrap[parameter == GL_TEXTURE_WRAP_T] = value;
        else if (parameter == GL_TEXTURE_MIN_FILTER && (value == GL_NEAREST || value == GL_LINEAR || mipmap))
            min_filter = value;
        else if (parameter == GL_TEXTURE_MAG_FILTER && (value == GL_NEAREST || value == GL_LINEAR))
            mag_filter = value;
        else
            say_once(named.picture_from + ": warning: #TexParameter " + named.name + " " +
                     setting.texture_parameter + " " + setting.texture_value + " is not one the workbench takes");
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // An HDR picture keeps its values above 1.
    glTexImage2D(GL_TEXTURE_2D, 0, picture.floats ? GL_RGBA32F : GL_RGBA8, picture.width, picture.height, 0,
                 GL_RGBA, picture.floats ? GL_FLOAT : GL_UNSIGNED_BYTE, picture.bytes.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (min_filter != GL_NEAREST && min_filter != GL_LINEAR)
        gl_entry<PFNGLGENERATEMIPMAPPROC>("glGenerateMipmap")(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap[1]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
    return texture;
}

// Reads the pictures the annotations give samplers of the programs, each into a unit of its
// own, and finds where each program has them.
static void list_sampler_pictures(const std::vector<GLuint>& programs,
                                  const std::vector<Annotation>& annotations) {
    for (const SamplerPicture& picture : g_sampler_pictures)
        if (picture.texture) glDeleteTextures(1, &picture.texture);
    g_sampler_pictures.clear();
    g_picture_locations.clear();
    GLint units = 16;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    const auto active_texture = gl_entry<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
    const auto location_of = gl_entry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    for (const Annotation& named : annotations) {
        if (named.picture.empty()) continue;
        bool listed = false;
        for (const SamplerPicture& picture : g_sampler_pictures) listed = listed || picture.sampler == named.name;
        if (listed) continue;
        SamplerPicture picture;
        picture.sampler = named.name;
        const GLint index = static_cast<GLint>(g_sampler_pictures.size());
        picture.unit = kFirstPictureUnit + index < units ? kFirstPictureUnit + index : kLastLowPictureUnit - index;
        if (picture.unit < kLastLowPictureUnit - 3) {
            say_once(named.picture_from + ": warning: more pictures than texture units: sampler '" +
                     named.name + "' reads black");
            continue;
        }
        active_texture(GL_TEXTURE0 + static_cast<GLenum>(picture.unit));
        picture.texture = picture_texture(named, annotations, &picture.path);
        active_texture(GL_TEXTURE0);
        for (GLuint program : programs) {
            const GLint location = location_of(program, named.name.c_str());
            if (location >= 0)
                g_picture_locations.push_back(OwnLocation{program, g_sampler_pictures.size(), location});
        }
        g_sampler_pictures.push_back(picture);
    }
}

void list_own_uniforms(const std::vector<GLuint>& programs,
                       const std::vector<Annotation>& annotations) {
    std::vector<OwnUniform> before;
    before.swap(g_own_uniforms);
    g_locations.clear();
    g_without_value.clear();
    g_own_nine.clear();
    ++g_own_uniforms_listing;
    g_source_presets.clear();
    for (const Annotation& annotation : annotations) {
        if (annotation.preset.empty()) continue;
        if (g_source_presets.empty() || g_source_presets.back().name != annotation.preset)
            g_source_presets.push_back(Preset{annotation.preset, {}});
        g_source_presets.back().values.emplace_back(annotation.name, annotation.preset_value);
    }
    g_source_info.clear();
    g_source_camera.clear();
    for (const Annotation& annotation : annotations) {
        if (!annotation.info.empty()) g_source_info += (g_source_info.empty() ? "" : "\n") + annotation.info;
        if (!annotation.camera.empty()) g_source_camera = annotation.camera;
    }
    list_sampler_pictures(programs, annotations);
    const auto location_of = gl_entry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    for (GLuint program : programs) {
        for (const ActiveUniform& active : active_uniforms(program)) {
            UniformShape shape;
            if (set_by_workbench(active, annotations)) continue;
            if (!uniform_shape(active.type, &shape)) {
                g_without_value.emplace_back(active.name, "a non-square matrix or a double");
                continue;
            }
            if (active.size > 1)
                g_without_value.emplace_back(
                    active.name, "an array of " + std::to_string(active.size) +
                                     " elements; its elements take values, as " + active.name +
                                     "[0]" +
                                     (active.size > kMaxArrayControls
                                          ? ", up to " + active.name + "[" +
                                                std::to_string(kMaxArrayControls - 1) + "]"
                                          : std::string()));
            // An array: each element up to kMaxArrayControls is one, under "name[index]".
            const int elements = std::min(active.size, kMaxArrayControls);
            for (int element = 0; element < elements; ++element) {
                const std::string name =
                    active.size == 1 ? active.name : active.name + "[" + std::to_string(element) + "]";
                const GLint location = location_of(program, name.c_str());
                if (location < 0) continue;
                list_own_uniform(program, name, shape, location, annotations, before);
            }
        }
    }
}

void upload_own_uniforms(GLuint program) {
    bool any = false;
    for (const OwnLocation& at : g_locations) any = any || at.program == program;
    if (!g_picture_locations.empty()) {
        const auto active_texture = gl_entry<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
        const auto uniform1i = gl_entry<PFNGLUNIFORM1IPROC>("glUniform1i");
        for (const OwnLocation& at : g_picture_locations) {
            if (at.program != program) continue;
            const SamplerPicture& picture = g_sampler_pictures[at.uniform];
            active_texture(GL_TEXTURE0 + static_cast<GLenum>(picture.unit));
            glBindTexture(GL_TEXTURE_2D, picture.texture);
            uniform1i(at.location, picture.unit);
        }
        active_texture(GL_TEXTURE0);
    }
    if (!any) return;
    // Each entry point is looked up once per upload, not once per uniform.
    const auto matrix2 = gl_entry<PFNGLUNIFORMMATRIX2FVPROC>("glUniformMatrix2fv");
    const auto matrix3 = gl_entry<PFNGLUNIFORMMATRIX3FVPROC>("glUniformMatrix3fv");
    const auto matrix4 = gl_entry<PFNGLUNIFORMMATRIX4FVPROC>("glUniformMatrix4fv");
    const PFNGLUNIFORM1IVPROC ints[4] = {
        gl_entry<PFNGLUNIFORM1IVPROC>("glUniform1iv"), gl_entry<PFNGLUNIFORM2IVPROC>("glUniform2iv"),
        gl_entry<PFNGLUNIFORM3IVPROC>("glUniform3iv"), gl_entry<PFNGLUNIFORM4IVPROC>("glUniform4iv")};
    const PFNGLUNIFORM1UIVPROC uints[4] = {
        gl_entry<PFNGLUNIFORM1UIVPROC>("glUniform1uiv"), gl_entry<PFNGLUNIFORM2UIVPROC>("glUniform2uiv"),
        gl_entry<PFNGLUNIFORM3UIVPROC>("glUniform3uiv"), gl_entry<PFNGLUNIFORM4UIVPROC>("glUniform4uiv")};
    const PFNGLUNIFORM1FVPROC floats[4] = {
        gl_entry<PFNGLUNIFORM1FVPROC>("glUniform1fv"), gl_entry<PFNGLUNIFORM2FVPROC>("glUniform2fv"),
        gl_entry<PFNGLUNIFORM3FVPROC>("glUniform3fv"), gl_entry<PFNGLUNIFORM4FVPROC>("glUniform4fv")};
    for (const OwnLocation& at : g_locations) {
        if (at.program != program) continue;
        const OwnUniform& uniform = g_own_uniforms[at.uniform];
        const UniformShape& shape = uniform.shape;
        // Each value is exactly one of its type (see in_own_type), so the casts keep it.
        if (shape.unsigned_integer) {
            GLuint values[4] = {0, 0, 0, 0};
            for (int i = 0; i < shape.components; ++i) values[i] = static_cast<GLuint>(uniform.value[i]);
            uints[shape.components - 1](at.location, 1, values);
        } else if (shape.integer || shape.boolean) {
            GLint values[4] = {0, 0, 0, 0};
            for (int i = 0; i < shape.components; ++i) values[i] = static_cast<GLint>(uniform.value[i]);
            ints[shape.components - 1](at.location, 1, values);
        } else {
            GLfloat values[16] = {};
            for (int i = 0; i < shape.components; ++i) values[i] = static_cast<GLfloat>(uniform.value[i]);
            if (shape.matrix) {
                const auto set = shape.components == 4 ? matrix2 : shape.components == 9 ? matrix3 : matrix4;
                set(at.location, 1, GL_FALSE, values);
            } else {
                floats[shape.components - 1](at.location, 1, values);
            }
        }
    }
}

// Gives the uniform the values, widening its range to hold them.
static void give_value(OwnUniform* uniform, const double values[16]) {
    std::copy(values, values + uniform->shape.components, uniform->value);
    if (uniform->shape.matrix || uniform->shape.boolean) return;
    for (int i = 0; i < uniform->shape.components; ++i) {
        uniform->low = std::min(uniform->low, values[i]);
        uniform->high = std::max(uniform->high, values[i]);
    }
}

bool set_own_uniform(const std::string& name, const std::string& text, std::string* error) {
    for (OwnUniform& uniform : g_own_uniforms) {
        if (uniform.name != name) continue;
        double values[16] = {};
        if (!parse_uniform_value(text, uniform.shape, values, error)) {
            *error = "--set: " + name + ": " + *error;
            return false;
        }
        give_value(&uniform, values);
        return true;
    }
    // One of the nine, which the command line has set, where the shader does not have it as
    // its own.
    if (find_uniform(name.c_str())) return true;
    // One the shader declares but that has no value here: an array as a whole, an element
    // past the ones with controls, a non-square matrix or a double.
    const std::string declared = name.substr(0, name.find('['));
    for (const auto& without : g_without_value) {
        if (without.first != declared) continue;
        *error = "--set: '" + name + "' takes no value: '" + declared + "' is " + without.second;
        return false;
    }
    *error = "--set: the shader has no uniform named '" + name + "'" +
             (g_own_uniforms.empty() ? " (it has none of its own)"
                                     : " (its own: " + own_uniform_names() + ")");
    return false;
}

void apply_values(const ValueTexts& values, bool from_defaults, std::vector<std::string>* wrong) {
    if (from_defaults)
        for (OwnUniform& uniform : g_own_uniforms)
            std::copy(uniform.defaults, uniform.defaults + 16, uniform.value);
    for (const auto& value : values)
        for (OwnUniform& uniform : g_own_uniforms) {
            if (uniform.name != value.first) continue;
            double numbers[16] = {};
            std::string error;
            if (parse_uniform_value(value.second, uniform.shape, numbers, &error))
                give_value(&uniform, numbers);
            else if (wrong)
                wrong->push_back(uniform.name + ": " + error);
        }
}

bool nine_name_is_own(const char* name) {
    for (const std::string& own : g_own_nine)
        if (own == name) return true;
    return false;
}

std::string own_uniform_names() {
    std::vector<std::string> names;
    for (const OwnUniform& uniform : g_own_uniforms) names.push_back(uniform.name);
    return names_list(names);
}
