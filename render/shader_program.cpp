// Shader program builder: reads the shader file, compiles it with its vertex shader, links
// and selects the program. A failed build still leaves its program in g_program, so the
// next reload deletes it like any other.
#include "render/shader_program.h"

#include "platform/file_watch.h"
#include "platform/gl_entry_points.h"
#include "platform/message_box.h"
#include "platform/other_files_watch.h"
#include "platform/standard_streams.h"
#include "render/audio_channels.h"
#include "render/channels.h"
#include "render/keyboard_texture.h"
#include "render/own_uniforms.h"
#include "render/passes.h"
#include "render/shader_inputs.h"
#include "render/sound_shader.h"
#include "render/video_channels.h"
#include "source/contract_check.h"
#include "source/driver_log.h"
#include "source/fragment_shift.h"
#include "source/includes.h"
#include "source/pass_set.h"
#include "source/shader_loader.h"
#include "source/program_build.h"
#include "source/source_files.h"
#include "source/source_text.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static const size_t kMessageBufferSize = 2048;

// All mutable state of this file.
std::string g_shader_file = kDefaultShaderFile;
GLuint g_program = 0;
bool g_keep_last_good = false;
std::vector<BuildMessage> g_build_errors;
std::vector<std::string> g_watched_files;

// What a message cut to the buffer ends with, after its last whole line.
static const char kCutMark[] = "... log cut\n";

void show_shader_error(const char* format, ...) {
    char message[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(message, sizeof message, format, args);  // never overruns
    va_end(args);
    if (length >= static_cast<int>(sizeof message)) {
        // Cut back to the end of the last line that leaves room for the mark, so the box
        // shows whole lines and says that more followed. A line that would lose more than
        // half the buffer is cut inside instead, at a character boundary.
        const size_t room = sizeof message - sizeof kCutMark;
        size_t end = room;
        while (end > room / 2 && message[end - 1] != '\n') --end;
        if (end == room / 2) {
            end = room - 1;
            while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
            message[end++] = '\n';
        }
        memcpy(message + end, kCutMark, sizeof kCutMark);
    }
    show_message_box("shader_error", message);
}

// The messages of a failed build for the error window, each with the source line it names
// and its column: those --check gives. files are the texts messages may name, by name.
static std::vector<BuildMessage> window_messages(
    const std::vector<std::string>& lines,
    const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<BuildMessage> messages;
    for (const std::string& line : lines) {
        BuildMessage message{line, "", 0};
        for (const auto& file : files) {
            // "FILE:LINE:COLUMN: ..." or "FILE:LINE: ...": the line it names.
            const size_t at = file.first.size() + 1;
            if (line.compare(0, at, file.first + ":") != 0 ||
                !isdigit(static_cast<unsigned char>(line[at])))
                continue;
            const int number = atoi(line.c_str() + at);
            const size_t after = line.find_first_not_of("0123456789", at);
            if (after != std::string::npos && line[after] == ':' &&
                isdigit(static_cast<unsigned char>(line[after + 1])))
                message.column = atoi(line.c_str() + after + 1);
            const std::string& text = file.second;
            const std::vector<size_t> starts = line_starts(text);
            if (number >= 1 && static_cast<size_t>(number) <= starts.size()) {
                const size_t begin = starts[static_cast<size_t>(number) - 1];
                size_t finish = begin;
                while (finish < text.size() && !line_end_length(text, finish)) ++finish;
                message.source_line = text.substr(begin, finish - begin);
            }
            break;
        }
        messages.push_back(message);
    }
    return messages;
}

// The texts of the files a pass was assembled from, by name.
static void add_file_texts(const AssembledSource& source,
                           std::vector<std::pair<std::string, std::string>>* files) {
    const std::vector<std::string> texts = file_texts(source);
    for (size_t f = 0; f < source.files.size(); ++f) files->emplace_back(source.files[f], texts[f]);
}

// Shows a failed build in the "shader_error" box, once: the compile log, or the link log of
// a shader that compiled but did not link. A shader of the workbench's own dialect shows the
// driver's log as it is; the box of another tool's source, or of text from several files,
// gives the author's own positions, as --check does.
static void show_build_failure(const ProgramBuild& build, const PreparedShader& prepared,
                               const std::string& text, const AssembledSource* assembled) {
    if (assembled) {
        // Text of several files: each message at the file and line the text is in.
        std::string lines;
        for (const std::string& line : build_messages(g_shader_file, text, prepared, build))
            lines += place_message(line, g_shader_file, *assembled) + "\n";
        show_shader_error("InfoLog:\n%s\n", lines.c_str());
        return;
    }
    if (!build.fragment_compiled && !prepared.native) {
        std::string lines;
        for (const std::string& line : translate_driver_log(build.fragment_log, g_shader_file,
                                                            true, &text, &prepared.mapping))
            lines += line + "\n";
        show_shader_error("InfoLog:\n%s\n", lines.c_str());
        return;
    }
    const bool compile_failure = !build.fragment_compiled;
    if (!compile_failure && build.linked) return;
    if (!(compile_failure ? build.fragment_log_allocated : build.program_log_allocated)) {
        show_shader_error("Could not allocate InfoLog buffer.\n");
        return;
    }
    show_shader_error("InfoLog:\n%s\n\n",
                      (compile_failure ? build.fragment_log : build.program_log).c_str());
}

// A built set of passes: what to draw, the program shown, every message, and whether all
// built. Programs of passes that did not build are deleted, but for the shown one's.
struct BuiltSet {
    std::vector<DrawnPass> passes;
    GLuint shown_program = 0;
    bool built = true;
    std::vector<std::string> messages;
    std::vector<std::pair<std::string, std::string>> files;  // for the error window
    std::vector<Annotation> annotations;  // of the controls, from every pass
};

// Builds every pass of a multi-pass set; with check set, the contract's warnings follow each
// pass's messages.
bool g_shifted_builds = false;

// A prepared shader's text (text itself when compiled as it stands) built again with its
// pixels shifted (render/frame_cover.h); 0, with *why saying why, when it does not build so.
static GLuint build_shifted(const PreparedShader& prepared, const std::string& text, std::string* why) {
    PreparedShader shifted = prepared;
    const std::string& fragment = prepared.native && !prepared.rewritten ? text : prepared.fragment;
    if (!shift_fragment_coordinates(fragment, &shifted.fragment, why)) return 0;
    shifted.rewritten = true;
    const ProgramBuild build = compile_and_link(shifted, shifted.fragment.c_str(),
                                                static_cast<GLint>(shifted.fragment.size()));
    if (build.built) return build.program;
    gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(build.program);
    *why = "it does not build with its pixels moved";
    return 0;
}

// The built program's text built again with its pixels shifted, in the built one's place:
// the built one is deleted. 0 when it does not build so, and a line in messages says why.
static GLuint shifted_program(const PreparedShader& prepared, const std::string& text, GLuint built,
                              const std::string& file, std::vector<std::string>* messages) {
    gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(built);
    std::string why;
    const GLuint program = build_shifted(prepared, text, &why);
    if (!program)
        messages->push_back(file + ": error: its pixels cannot be moved (to draw the image in parts or "
                                   "at sample points): " + why);
    return program;
}

// ---- the window's program with its pixels shifted ------------------------------------------
// The window's single pass as it last built, for a variant with its pixels shifted (its
// samples while time is held), built when first asked for: a build does not pay for it.
static PreparedShader g_window_prepared;
static std::string g_window_text;
static bool g_window_shiftable = false;
static GLuint g_window_shifted = 0;
static bool g_window_shift_tried = false;

// A new window build: the variant of the last goes.
static void new_window_build(const PreparedShader* prepared, const std::string& text) {
    if (g_window_shifted) gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(g_window_shifted);
    g_window_shifted = 0;
    g_window_shift_tried = false;
    g_window_shiftable = prepared != nullptr;
    if (prepared) g_window_prepared = *prepared;
    g_window_text = prepared ? text : std::string();
}

GLuint window_shifted_program() {
    if (!g_window_shiftable) return 0;
    if (g_window_shift_tried) return g_window_shifted;
    g_window_shift_tried = true;
    std::string why;
    g_window_shifted = build_shifted(g_window_prepared, g_window_text, &why);
    if (!g_window_shifted)
        print_text(stderr, "%s: warning: the held image is not refined: its pixels cannot be moved: %s\n",
                   g_shader_file.c_str(), why.c_str());
    return g_window_shifted;
}

void forget_window_shifted_program() {
    g_window_shifted = 0;
    new_window_build(nullptr, "");
}

static BuiltSet build_passes(const ShaderSet& set, bool check) {
    BuiltSet built;
    built.messages = set.warnings;
    const auto delete_program = gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
    for (const PassSource& given : set.passes) {
        // --channel N gives the shown pass's iChannelN its picture, in place of its own input.
        PassSource pass = given;
        const bool fed_by_option = &given == &set.passes.back() || set.channels_in_every_pass;
        for (int n = 0; n < kChannelCount && fed_by_option; ++n) {
            if (g_channel_option[n].empty()) continue;
            PassInput input;
            input.sampler = "iChannel" + std::to_string(n);
            input.channel = n;
            input.keyboard = g_channel_option[n] == kKeyboardChannel;
            input.cube = channel_option_is_cube(n);
            std::string device;
            input.camera = is_camera_channel(g_channel_option[n], &device);
            input.image = input.keyboard ? ""
                          : input.camera ? device
                          : input.cube   ? g_channel_option[n].substr(kCubePrefix.size())
                                         : g_channel_option[n];
            const bool sound = channel_option_is_audio(n);
            input.filter = input.keyboard                                          ? ChannelFilter::nearest
                           : channel_option_is_video(n) || input.camera || sound ? ChannelFilter::linear
                                                                                  : ChannelFilter::mipmap;
            input.repeat = !input.keyboard && !sound;
            input.vflip = true;
            input.volume = channel_option_is_volume(n);
            pass.options.volume_channel[n] = input.volume;
            pass.options.cube_channel[n] = input.cube;
            pass.inputs.erase(std::remove_if(pass.inputs.begin(), pass.inputs.end(),
                                             [n](const PassInput& old) { return old.channel == n; }),
                              pass.inputs.end());
            pass.inputs.push_back(input);
        }
        const std::string& text = pass.source.text;
        PrepareOptions options = pass.options;
        options.file = pass.file;
        PreparedShader prepared = prepare_shader(text, options);
        // A vertex shader of the pass's own replaces the workbench's.
        if (!pass.vertex.empty())
            use_pass_vertex(pass.vertex, pass.vertex_prelude, pass.vertex_epilogue, &prepared);
        built.annotations.insert(built.annotations.end(), prepared.annotations.begin(),
                                 prepared.annotations.end());
        const ProgramBuild build =
            compile_and_link(prepared, text.c_str(), static_cast<GLint>(text.size()));
        std::vector<std::string> lines;
        if (!pass.vertex.empty()) {
            lines = vertex_messages(pass.vertex_file, pass.vertex, pass.vertex_epilogue, prepared, build);
            built.files.emplace_back(pass.vertex_file, pass.vertex);
        }
        for (const std::string& line : build_messages(pass.file, text, prepared, build))
            lines.push_back(line);
        if (check) {
            lines.insert(lines.end(), prepared.annotation_warnings.begin(),
                         prepared.annotation_warnings.end());
            bool fed[kChannelCount] = {false, false, false, false};
            std::string sounds[kChannelCount];
            for (const PassInput& input : pass.inputs) {
                if (input.channel < 0 || input.channel >= kChannelCount) continue;
                fed[input.channel] = true;
                if (input.microphone)
                    sounds[input.channel] = "the microphone";
                else if (!input.image.empty() && !input.cube && is_channel_audio(input.image))
                    sounds[input.channel] = "'" + input.image + "'";
            }
            for (const std::string& line :
                 contract_warnings(pass.file, text, build.built ? build.program : 0, fed, sounds))
                lines.push_back(line);
        }
        for (const std::string& line : lines) {
            // A sampler a pass input feeds is given its image; a file shared by passes
            // (glslViewer's) gives each message once.
            bool fed = false;
            for (const PassInput& input : pass.inputs)
                fed = fed || line.find("sampler '" + input.sampler + "'") != std::string::npos;
            const std::string placed = place_pass_message(line, pass);
            bool seen = false;
            for (const std::string& message : built.messages) seen = seen || message == placed;
            if (!fed && !seen) built.messages.push_back(placed);
        }
        add_file_texts(pass.source, &built.files);
        const bool shown = &given == &set.passes.back();
        GLuint program = build.program;
        bool pass_built = build.built;
        if (shown && pass_built && g_shifted_builds) {
            program = shifted_program(prepared, text, build.program, pass.file, &built.messages);
            pass_built = program != 0;
        }
        if (shown) built.shown_program = program;
        if (pass_built) {
            built.passes.push_back(make_drawn_pass(pass, program, &built.messages));
        } else {
            built.built = false;
            if (!shown) delete_program(build.program);
        }
    }
    if (!built.built) {
        for (DrawnPass& pass : built.passes) {
            release_pass_inputs(&pass);
            if (pass.program != built.shown_program) delete_program(pass.program);
        }
        built.passes.clear();
    }
    return built;
}

// Reads the shader set of g_shader_file from its text; false after reporting on stderr (and
// in the error window under --watch) when it cannot be had.
static bool read_set(const std::string& text, ShaderSet* set) {
    std::string error;
    if (load_shader_set(g_shader_file, text, g_include_dirs, set, &error)) return true;
    print_text(stderr, "%s\n", error.c_str());
    if (g_keep_last_good) g_build_errors = {BuildMessage{error, "", 0}};
    else show_shader_error("%s\n", error.c_str());
    return false;
}

// Builds a multi-pass set for the window: the last good set stays under --watch when this
// one fails; else the box says why and nothing is drawn. True when it built.
static bool build_window_passes(const ShaderSet& set) {
    g_watched_files = set.files;
    BuiltSet built = build_passes(set, false);
    int width = 0, height = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    width = viewport[2];
    height = viewport[3];
    if (built.built) {
        if (!g_build_errors.empty()) print_text(stderr, "%s: builds again\n", g_shader_file.c_str());
        g_build_errors.clear();
        // Under --watch the program drawn until now goes here: with the set it belongs to,
        // or alone. (A reload without --watch has deleted it before this build.)
        const GLuint old = g_program;
        const bool old_in_set = multipass();
        g_program = built.shown_program;
        std::vector<GLuint> programs;
        for (const DrawnPass& pass : built.passes) programs.push_back(pass.program);
        list_own_uniforms(programs, built.annotations);
        install_passes(std::move(built.passes), g_program, width, height);
        if (g_keep_last_good && !old_in_set && old != 0)
            gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(old);
        for (const std::string& message : built.messages) print_text(stderr, "%s\n", message.c_str());
        release_channels();
        return true;
    }
    if (g_keep_last_good) {
        g_build_errors = window_messages(built.messages, built.files);
        for (const BuildMessage& message : g_build_errors) print_text(stderr, "%s\n", message.text.c_str());
        gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(built.shown_program);
        return false;
    }
    g_program = built.shown_program;
    std::string lines;
    for (const std::string& message : built.messages) lines += message + "\n";
    show_shader_error("InfoLog:\n%s\n", lines.c_str());
    return false;
}

// The file's sound: the set's sound pass, or, for a file read as it stands (set null), its
// own text when it defines mainSound. False when it has none.
static bool sound_pass_of(const ShaderSet* set, const std::string& file, const std::string& text,
                          PassSource* pass) {
    if (set) {
        if (set->has_sound) *pass = set->sound;
        return set->has_sound;
    }
    if (!defines_main_sound(text)) return false;
    pass->name = "Sound";
    pass->file = file;
    pass->source.text = text;
    pass->source.files = {file};
    pass->options.sound = true;
    return true;
}

// Builds the file's sound program; a file without a sound lets the one in place go when
// release is set. False, with the build's messages in *messages (and its files' texts in
// *files, when given), when the file's sound does not build.
static bool build_file_sound(const ShaderSet* set, const std::string& file, const std::string& text,
                             bool release, std::vector<std::string>* messages,
                             std::vector<std::pair<std::string, std::string>>* files = nullptr) {
    PassSource pass;
    if (!sound_pass_of(set, file, text, &pass)) {
        if (release) release_sound_program();
        return true;
    }
    // A text shared with the image gives the messages they share once.
    std::vector<std::string> own;
    const bool built = build_sound_program(pass, &own);
    for (const std::string& message : own)
        if (std::find(messages->begin(), messages->end(), message) == messages->end())
            messages->push_back(message);
    if (!built && files) add_file_texts(pass.source, files);
    return built;
}

// Builds the window's sound after its image: a failure is shown as the image's are (the
// error window under --watch, else the box unless the image's has been shown), and the sound
// that last built goes on under --watch. A file without a sound stops the sound, but under
// --watch while its image does not build.
static void build_window_sound(const ShaderSet* set, const std::string& text, bool image_built) {
    std::vector<std::string> messages;
    std::vector<std::pair<std::string, std::string>> files;
    if (build_file_sound(set, g_shader_file, text, image_built || !g_keep_last_good, &messages, &files))
        return;
    if (g_keep_last_good) {
        for (const BuildMessage& message : window_messages(messages, files)) {
            bool seen = false;
            for (const BuildMessage& shown : g_build_errors) seen = seen || shown.text == message.text;
            if (seen) continue;
            print_text(stderr, "%s\n", message.text.c_str());
            g_build_errors.push_back(message);
        }
        return;
    }
    release_sound_program();  // without --watch a sound that does not build is silent
    if (!image_built) return;  // its box has been shown: one a build
    std::string lines;
    for (const std::string& message : messages) lines += message + "\n";
    show_shader_error("InfoLog:\n%s\n", lines.c_str());
}

// Under --watch, the files of the shader besides the one the file watch follows are watched
// too, as the last build read them.
static void watch_what_was_read() {
    if (!g_keep_last_good) return;
    std::vector<std::string> others;
    for (const std::string& file : g_watched_files)
        if (file != g_shader_file) others.push_back(file);
    watch_other_files(others);
}

void build_shader_program() {
    // The whole of the shader file, read once; a file that cannot be read is reported and leaves
    // the fragment shader without source.
    GLint length = 0;
    char* source = read_shader_file(g_shader_file.c_str(), &length);
    std::string text = source ? std::string(source, static_cast<size_t>(length)) : "";
    ShaderSet set;
    const bool multipass_form = source && is_shader_set(g_shader_file, text);
    const bool have_set = multipass_form || (source && has_includes(text));
    const bool set_read = have_set && read_set(text, &set);
    // A save that the watch held still for these reads may go on now.
    file_watch_release();
    if (multipass_form) {
        free(source);
        if (set_read) {
            new_window_build(nullptr, "");
            const bool built = build_window_passes(set);
            build_window_sound(&set, text, built);
        }
        // A set that cannot be read leaves nothing to draw, but under --watch the last good.
        else if (!g_keep_last_good) g_program = 0;
        gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(g_program);
        watch_what_was_read();
        return;
    }
    if (have_set && !set_read) {
        // An include that cannot be had: as a file that cannot be read.
        free(source);
        source = nullptr;
    }
    // One pass: its text with any includes in place, handed to GL as it stands.
    const AssembledSource* assembled = set_read ? &set.passes[0].source : nullptr;
    if (assembled) {
        text = assembled->text;
        g_watched_files = set.files;
    } else {
        g_watched_files = {g_shader_file};
    }
    PreparedShader prepared;
    PrepareOptions options;
    options.file = g_shader_file;
    mark_volume_channels(text, g_shader_file, &options);
    if (source) prepared = prepare_shader(text, options);
    else prepared.vertex = kVertexShaderSource;

    const char* fragment = assembled ? text.c_str() : source;
    const GLint fragment_length = assembled ? static_cast<GLint>(text.size()) : length;
    const ProgramBuild build = compile_and_link(prepared, source ? fragment : nullptr, fragment_length);
    free(source);  // GL keeps its own copy of the source
    bool use_new = true;
    // An include that could not be had has been reported already.
    const bool reported = have_set && !set_read;
    if (!g_keep_last_good) {
        // A set in place goes with its programs (a reload has put it away already).
        if (multipass()) install_passes({}, 0, 0, 0);
        g_program = build.program;
        if (!build.built && !reported) show_build_failure(build, prepared, text, assembled);
    } else if (!build.built) {
        // Never a box: the messages go to the error window and, once, to the terminal; the
        // program that last built goes on drawing.
        if (source) {
            std::vector<std::string> lines;
            for (const std::string& line : build_messages(g_shader_file, text, prepared, build))
                lines.push_back(assembled ? place_message(line, g_shader_file, *assembled) : line);
            std::vector<std::pair<std::string, std::string>> files;
            if (assembled) add_file_texts(*assembled, &files);
            else files.emplace_back(g_shader_file, text);
            g_build_errors = window_messages(lines, files);
        } else if (!reported) {
            g_build_errors = {BuildMessage{last_read_error(), "", 0}};
        }
        if (source)
            for (const BuildMessage& message : g_build_errors)
                print_text(stderr, "%s\n", message.text.c_str());
        gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(build.program);
        use_new = false;
    } else {
        if (!g_build_errors.empty()) print_text(stderr, "%s: builds again\n", g_shader_file.c_str());
        g_build_errors.clear();
        // The set drawn until now goes with its programs, the one shown among them.
        if (multipass()) install_passes({}, 0, 0, 0);
        else gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(g_program);
        g_program = build.program;
    }
    gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(g_program);
    if (source) build_window_sound(set_read ? &set : nullptr, text, build.built);
    if (use_new) {
        new_window_build(build.built ? &prepared : nullptr, text);
        list_dialect_inputs(g_program);
        list_own_uniforms({g_program}, prepared.annotations);
        for (const std::string& warning : load_channels(prepared, g_shader_file.c_str()))
            print_text(stderr, "%s\n", warning.c_str());
    }
    watch_what_was_read();
}

void reload_shader_program() {
    // Keeping the last good program, the build itself replaces it only once a new one links.
    if (g_keep_last_good) {
        build_shader_program();
        return;
    }
    gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(0);
    // A set of passes goes whole, its shown program (g_program) with the others.
    if (multipass()) install_passes({}, 0, 0, 0);
    else gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(g_program);
    build_shader_program();
}

ShaderCheck check_shader_source(const std::string& file, const char* source, GLint size) {
    ShaderCheck check;
    std::string text(source, static_cast<size_t>(size));
    ShaderSet set;
    const bool have_set = is_shader_set(file, text) || has_includes(text);
    if (have_set) {
        std::string error;
        if (!load_shader_set(file, text, g_include_dirs, &set, &error)) {
            check.messages.push_back(error);
            return check;
        }
        g_watched_files = set.files;
        if (set.multipass) {
            BuiltSet built = build_passes(set, true);
            check.built = built.built;
            check.messages = built.messages;
            g_program = built.shown_program;
            if (built.built) {
                std::vector<GLuint> programs;
                for (const DrawnPass& pass : built.passes) programs.push_back(pass.program);
                list_own_uniforms(programs, built.annotations);
                install_passes(std::move(built.passes), g_program, 0, 0);
            }
            if (!build_file_sound(&set, file, text, true, &check.messages)) check.built = false;
            if (check.built) gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(g_program);
            return check;
        }
        text = set.passes[0].source.text;
    }
    PrepareOptions options;
    options.file = file;
    mark_volume_channels(text, file, &options);
    const PreparedShader prepared = prepare_shader(text, options);
    const ProgramBuild build = compile_and_link(
        prepared, have_set ? text.c_str() : source, have_set ? static_cast<GLint>(text.size()) : size);
    if (multipass()) install_passes({}, 0, 0, 0);  // a set checked before is drawn no more
    g_program = build.program;
    check.built = build.built;
    check.messages = build_messages(file, text, prepared, build);
    for (const std::string& line : load_channels(prepared, file)) check.messages.push_back(line);
    list_dialect_inputs(build.program);
    list_own_uniforms({build.program}, prepared.annotations);
    check.messages.insert(check.messages.end(), prepared.annotation_warnings.begin(),
                          prepared.annotation_warnings.end());
    bool channel_given[kChannelCount];
    std::string channel_sounds[kChannelCount];
    for (int n = 0; n < kChannelCount; ++n) {
        int width = 0, height = 0;
        channel_size(n, &width, &height);
        channel_given[n] = width > 0 || channel_named(n);
        if (channel_audio(n) < 0) continue;
        const std::string& named = g_channel_option[n].empty() ? prepared.channel_path[n] : g_channel_option[n];
        channel_sounds[n] = named == kMicrophoneName ? "the microphone" : "'" + named + "'";
    }
    for (const std::string& line :
         contract_warnings(file, text, check.built ? build.program : 0, channel_given, channel_sounds))
        check.messages.push_back(line);
    // A channel's sampler of the other kind than its file (declared by the source itself)
    // reads black.
    const std::vector<ActiveUniform> uniforms =
        check.built ? active_uniforms(build.program) : std::vector<ActiveUniform>{};
    for (const ActiveUniform& uniform : uniforms) {
        const std::string& name = uniform.name;
        if (name.size() != 9 || name.compare(0, 8, "iChannel") != 0 || name[8] < '0' || name[8] > '3')
            continue;
        const int n = name[8] - '0';
        int width = 0, height = 0;
        channel_size(n, &width, &height);
        if (width == 0) continue;
        const bool volume = channel_is_volume(n);
        if (uniform.type == (volume ? GL_SAMPLER_2D : GL_SAMPLER_3D))
            check.messages.push_back(file + ": warning: '" + name + "' is a " +
                                     (volume ? "sampler2D, but its file is a volume"
                                             : "sampler3D, but its file is a picture") +
                                     ": it reads black");
    }
    if (have_set)
        for (std::string& message : check.messages)
            message = place_message(message, file, set.passes[0].source);
    // The sound's messages are placed already.
    if (!build_file_sound(have_set ? &set : nullptr, file, text, true, &check.messages)) check.built = false;
    GLuint drawn = build.program;
    if (check.built && g_shifted_builds) {
        drawn = shifted_program(prepared, text,
                                build.program, file, &check.messages);
        g_program = drawn;
        check.built = drawn != 0;
        if (drawn) {
            list_dialect_inputs(drawn);
            list_own_uniforms({drawn}, prepared.annotations);
        }
    }
    if (check.built) gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(drawn);
    return check;
}
