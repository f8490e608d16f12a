// Drawing a multi-pass shader. Each pass binds its inputs to texture units with a sampler
// object carrying the input's filter and wrap (so one buffer can be read nearest by one pass
// and linear by another), draws its rectangle into its buffer, and unbinds the sampler
// objects again, so that the UI's font texture is sampled as it was made.
#include "render/passes.h"

#include "media/channel_file.h"
#include "media/cube_map.h"
#include "platform/gl_entry_points.h"
#include "render/audio_channels.h"
#include "render/buffers.h"
#include "render/channels.h"
#include "render/cube_buffer.h"
#include "render/frame_cover.h"
#include "render/frame_time.h"
#include "render/keyboard_texture.h"
#include "render/own_uniforms.h"
#include "render/sound_forms.h"
#include "render/uniform_upload.h"
#include "render/video_channels.h"
#include "source/dialect_inputs.h"
#include "source/program_build.h"

#include <GL/glext.h>

#include <algorithm>

// Samplers of names other than iChannelN read from units from here on, one each.
static const GLint kFirstNamedUnit = 8;

// All mutable state of this file: the set in place and how its buffers' state came to be.
static std::vector<DrawnPass> g_drawn;
// The history belongs to the contents of the buffers, so whatever zeroes or replaces them must
// also reset it: a new set, a new size and a restart each do. A frame drawn with time held writes
// the last_ fields too, but cannot set started.
static PassesHistory g_history;
// Whether a buffer's size is an expression (ISF's WIDTH and HEIGHT), which may name a number
// input: then the sizes are worked out again each frame, as its control moves.
static bool g_sizes_from_expressions = false;

// Fragmentarium's accumulation: the frames in its buffer, and what they were drawn from.
static int g_subframe = 0;
int g_accumulation_limit = kDefaultAccumulationLimit;
static std::vector<double> g_accumulated_key;

// The frame of the set being drawn: its inputs, the framebuffer and viewport its shown pass
// draws into, and the rows each pass draws (0 for a pass that does not draw this frame; a
// cube pass's six faces one after the other), the frame's rows being every pass's in turn.
struct PassesFrame {
    bool active = false;
    ShaderParams params;
    FrameInputs inputs;
    GLint framebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    std::vector<int> rows;
    int total_rows = 0;
    int rows_done = 0;
};
static PassesFrame g_frame;
// The time of the last frame begun, and whether time was held then.
static float g_last_advance_ms = 0.0f;
static bool g_last_held = false;

bool multipass() { return !g_drawn.empty(); }

int passes_subframe() { return g_subframe; }

// True when the pass's program reads this input.
static bool reads_input(const DrawnPass& pass, InputValue value) {
    for (const ActiveInput& active : pass.inputs.active)
        if (active.input->value == value) return true;
    return false;
}

// True when the pass's program reads subframe.
static bool reads_subframe(const DrawnPass& pass) { return reads_input(pass, InputValue::subframe); }

// True when a pass of the set in place reads one of these two inputs.
static bool set_reads(InputValue one, InputValue other) {
    for (const DrawnPass& pass : g_drawn)
        if (reads_input(pass, one) || reads_input(pass, other)) return true;
    return false;
}

// What an accumulating pass's frames are of: the held image's inputs but the time and the
// cursor (a progressive image goes on refining while the clock runs and the mouse moves).
// A pass that counts its samples by subframe and reads the time too draws another image at
// each time (Fragmentarium's Mandelbulb turns with it): its samples are of one time only, so
// it starts again while the clock runs and refines while time is held. A pass that reads
// the time and not subframe (a simulation in its buffer, the Game of Life) runs on.
static std::vector<double> accumulation_key(const ShaderParams& params, const FrameInputs& inputs,
                                            int width, int height) {
    std::vector<double> key = {static_cast<double>(params.t_offset),
                               params.camera_pos[0], params.camera_pos[1], params.camera_pos[2],
                               params.light[0], params.light[1], params.light[2],
                               params.r, params.ganma, params.far_,
                               static_cast<double>(params.beat), params.step,
                               static_cast<double>(width), static_cast<double>(height),
                               static_cast<double>(g_programs_linked),
                               static_cast<double>(g_own_uniforms_listing)};
    for (const OwnUniform& uniform : g_own_uniforms)
        key.insert(key.end(), uniform.value, uniform.value + uniform.shape.components);
    for (const DrawnPass& pass : g_drawn)
        if (pass.accumulates && reads_subframe(pass) && reads_input(pass, InputValue::seconds)) {
            key.push_back(static_cast<double>(inputs.time_ms));
            break;
        }
    return key;
}

// The unit an input is bound to.
static GLint unit_of(const DrawnInput& input, size_t index) {
    // A channel input takes the unit of its channel number, a named one the unit of its place in
    // the pass's samplers. With iChannel2 first and a named sampler second, the units are 2 and 8
    // + 1 = 9. The named sampler's index counts the channels before it, so binding and unbinding
    // must pass the same index for the same input.
    return input.source.channel >= 0 ? input.source.channel
                                     : kFirstNamedUnit + static_cast<GLint>(index);
}

// A sampler object with the input's filter and wrap.
static GLuint make_sampler(const PassInput& input) {
    GLuint sampler = 0;
    gl_entry<PFNGLGENSAMPLERSPROC>("glGenSamplers")(1, &sampler);
    const auto parameter = gl_entry<PFNGLSAMPLERPARAMETERIPROC>("glSamplerParameteri");
    // The order decides: a cube map is clamped even when the input asks for repeat, since wrapping
    // has no meaning across its faces, and mirror counts only together with repeat.
    const GLint wrap = !input.repeat || input.cube ? GL_CLAMP_TO_EDGE
                       : input.mirror               ? GL_MIRRORED_REPEAT
                                                    : GL_REPEAT;
    parameter(sampler, GL_TEXTURE_WRAP_S, wrap);
    parameter(sampler, GL_TEXTURE_WRAP_T, wrap);
    parameter(sampler, GL_TEXTURE_WRAP_R, wrap);
    const GLint min = input.filter == ChannelFilter::nearest  ? GL_NEAREST
                      : input.filter == ChannelFilter::linear ? GL_LINEAR
                                                              : GL_LINEAR_MIPMAP_LINEAR;
    parameter(sampler, GL_TEXTURE_MIN_FILTER, min);
    // GL has no mipmap modes for magnification, so a mipmap input is magnified linearly.
    parameter(sampler, GL_TEXTURE_MAG_FILTER,
              input.filter == ChannelFilter::nearest ? GL_NEAREST : GL_LINEAR);
    return sampler;
}

DrawnPass make_drawn_pass(const PassSource& source, GLuint program,
                          std::vector<std::string>* warnings) {
    DrawnPass pass;
    pass.name = source.name;
    pass.target = source.target;
    pass.cube = source.cube;
    pass.width = source.width;
    pass.height = source.height;
    pass.persistent = source.persistent;
    pass.float_buffer = source.float_buffer;
    pass.accumulates = source.accumulates;
    pass.program = program;
    list_inputs(program, &pass.inputs);
    const auto location = gl_entry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    pass.channel_resolution = location(program, "iChannelResolution");
    if (pass.cube) pass.face_location = location(program, "orvalis_face");
    for (const PassInput& input : source.inputs) {
        DrawnInput drawn;
        drawn.source = input;
        const std::string& named = input.label.empty() ? input.sampler : input.label;
        drawn.location = location(program, input.sampler.c_str());
        drawn.size_location = location(program, ("orvalis_size_" + input.sampler).c_str());
        if (input.keyboard) {
            drawn.width = kKeyCodes;
            drawn.height = 3;
        } else if (input.cube_buffer) {
            drawn.target = GL_TEXTURE_CUBE_MAP;
            drawn.width = drawn.height = kCubeBufferSide;
        } else if (input.camera) {
            std::string error;
            drawn.video = open_camera_channel(input.image, input.filter == ChannelFilter::mipmap,
                                              !input.vflip, &error);
            if (drawn.video < 0)
                warnings->push_back(source.file + ": warning: " + input.sampler +
                                    ": the webcam is not read (" + error + "); it reads black");
        } else if (input.microphone) {
            drawn.audio = open_audio_channel(nullptr);
            drawn.width = kSoundTextureWidth;
            drawn.height = kSoundTextureHeight;
        } else if (input.sound != SoundInput::none) {
            drawn.sound = open_sound_form(
                input.sound == SoundInput::waveform ? SoundForm::waveform : SoundForm::spectrum,
                input.sound_width);
            drawn.width = sound_form_width(drawn.sound);
            drawn.height = 1;
        } else if (!input.image.empty() && !input.cube && is_channel_audio(input.image)) {
            std::string error;
            std::shared_ptr<const AudioSamples> sound = read_channel_audio(input.image, &error);
            if (sound) {
                drawn.audio = open_audio_channel(std::move(sound));
                drawn.width = kSoundTextureWidth;
                drawn.height = kSoundTextureHeight;
            } else {
                warnings->push_back(source.file + ": warning: " + named + ": cannot load '" +
                                    input.image + "' (" + error + "); it reads black");
            }
        } else if (!input.image.empty() && !input.cube && is_channel_video(input.image)) {
            std::string error;
            drawn.video = open_video_channel(input.image, input.filter == ChannelFilter::mipmap,
                                             !input.vflip, &error);
            if (drawn.video >= 0)
                video_channel_size(drawn.video, &drawn.width, &drawn.height);
            else
                warnings->push_back(source.file + ": warning: " + named + ": cannot load '" +
                                    input.image + "' (" + error + "); it reads black");
        } else if (!input.image.empty()) {
            Texels texels;
            std::string error;
            const bool read = !input.cube_faces.empty() ? read_cube_faces(input.cube_faces, &texels, &error)
                              : input.cube            ? read_cube_map(input.image, &texels, &error)
                                                      : read_channel_file(input.image, &texels, &error);
            if (read && !input.cube && (texels.depth > 0) != input.volume) {
                // A sampler reads only a texture of its own kind: the other reads black.
                const char* kinds = input.volume ? "picture where a volume" : "volume where a picture";
                warnings->push_back(source.file + ": warning: " + named + ": '" +
                                    input.image + "' is a " + kinds + " is read; it reads black");
            } else if (read) {
                // A picture of an input that does not flip reads upside down, as on Shadertoy.
                if (!input.vflip && texels.depth == 0) flip_picture_rows(&texels);
                drawn.image =
                    upload_texels(texels, input.filter == ChannelFilter::mipmap, &drawn.target);
                drawn.width = texels.width;
                drawn.height = texels.height;
                drawn.depth = texels.depth > 0 && !texels.cube ? texels.depth : 1;
            } else {
                error = not_a_channel_file(input.image, error);
                warnings->push_back(source.file + ": warning: " + named + ": cannot load '" +
                                    input.image + "' (" + error + "); it reads black");
            }
        }
        PassInput sampled = input;
        // A sound's texture has no mipmaps: a mipmap filter reads it linearly.
        if (drawn.audio >= 0 && sampled.filter == ChannelFilter::mipmap) sampled.filter = ChannelFilter::linear;
        drawn.sampler = make_sampler(sampled);
        pass.samplers.push_back(drawn);
    }
    return pass;
}

// Needs the GL context current. The close calls are made for each input, with -1 where nothing was
// opened. Clearing the list makes a second call harmless, and the program is left for the caller
// to delete or keep.
void release_pass_inputs(DrawnPass* pass) {
    for (DrawnInput& input : pass->samplers) {
        if (input.image) glDeleteTextures(1, &input.image);
        close_video_channel(input.video);
        close_audio_channel(input.audio);
        close_sound_form(input.sound);
        if (input.sampler) gl_entry<PFNGLDELETESAMPLERSPROC>("glDeleteSamplers")(1, &input.sampler);
    }
    pass->samplers.clear();
}

// What the set needs of each buffer.
static void buffer_needs(const std::vector<DrawnPass>& passes, BufferNeeds needs[kMaxSetBuffers]) {
    for (int b = 0; b < kMaxSetBuffers; ++b) needs[b] = BufferNeeds{};
    bool drawn[kMaxSetBuffers] = {};
    for (const DrawnPass& pass : passes) {
        if (pass.target >= 0) {
            BufferNeeds& need = needs[pass.target];
            // A buffer drawn by several passes persists, and holds floats, when one says so.
            need.persistent = (drawn[pass.target] && need.persistent) || pass.persistent;
            need.float_texels = (drawn[pass.target] && need.float_texels) || pass.float_buffer;
            drawn[pass.target] = true;
            need.used = true;
            need.width = pass.width;
            need.height = pass.height;
        }
        for (const DrawnInput& input : pass.samplers) {
            const int b = input.source.buffer;
            if (b < 0) continue;
            needs[b].used = true;
            if (b == pass.target) needs[b].double_buffered = true;
            if (input.source.filter == ChannelFilter::mipmap) needs[b].mipmapped = true;
        }
    }
}

bool install_passes(std::vector<DrawnPass> passes, GLuint keep, int width, int height) {
    g_frame.active = false;
    const auto delete_program = gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
    for (DrawnPass& pass : g_drawn) {
        release_pass_inputs(&pass);
        if (pass.program != keep) delete_program(pass.program);
    }
    g_drawn = std::move(passes);
    // Buffers kept across a rebuild hold what another program drew: their state starts anew.
    g_history = PassesHistory{};
    BufferNeeds needs[kMaxSetBuffers];
    buffer_needs(g_drawn, needs);
    // Cube A's buffer, when the set has the pass; its readers may want its mipmaps.
    bool cube = false, cube_mipmapped = false;
    for (const DrawnPass& pass : g_drawn) {
        cube = cube || pass.cube;
        for (const DrawnInput& input : pass.samplers)
            cube_mipmapped = cube_mipmapped ||
                             (input.source.cube_buffer && input.source.filter == ChannelFilter::mipmap);
    }
    if (!cube) release_cube_buffer();
    else if (!prepare_cube_buffer(cube_mipmapped)) return false;
    g_sizes_from_expressions = false;
    for (const BufferNeeds& need : needs)
        g_sizes_from_expressions = g_sizes_from_expressions || !need.width.empty() || !need.height.empty();
    if (g_drawn.empty()) {
        release_buffers();
        return true;
    }
    if (width <= 0 || height <= 0) {
        release_buffers();  // made at the first frame's size
        return true;
    }
    return prepare_buffers(needs, kMaxSetBuffers, width, height);
}

bool passes_read_size() { return set_reads(InputValue::size3, InputValue::size2); }

bool passes_read_date() { return set_reads(InputValue::date, InputValue::u_date); }

// Uploads a pass's inputs and binds what its samplers read.
static void bind_pass(const DrawnPass& pass, const ShaderParams& params, const FrameInputs& inputs) {
    gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(pass.program);
    upload_contract_uniforms(pass.program, params, inputs);
    int videos[kChannelCount] = {-1, -1, -1, -1}, audios[kChannelCount] = {-1, -1, -1, -1};
    for (const DrawnInput& input : pass.samplers)
        if (input.source.channel >= 0 && input.source.channel < kChannelCount) {
            videos[input.source.channel] = input.video;
            audios[input.source.channel] = input.audio;
        }
    upload_inputs(pass.inputs, inputs, videos, audios);
    upload_own_uniforms(pass.program);
    const auto active_texture = gl_entry<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
    const auto bind_sampler = gl_entry<PFNGLBINDSAMPLERPROC>("glBindSampler");
    const auto uniform1i = gl_entry<PFNGLUNIFORM1IPROC>("glUniform1i");
    float sizes[kExtensionChannelCount * 3] = {};  // the VS Code extension's have ten
    for (size_t i = 0; i < pass.samplers.size(); ++i) {
        const DrawnInput& input = pass.samplers[i];
        const GLint unit = unit_of(input, i);
        const bool buffer = input.source.buffer >= 0;
        active_texture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        const GLuint texture = buffer                    ? buffer_texture(input.source.buffer)
                               : input.source.keyboard    ? keyboard_texture()
                               : input.source.cube_buffer ? cube_buffer_texture()
                               : input.video >= 0
                                   ? video_channel_texture(input.video, static_cast<double>(inputs.time_ms) / 1000.0)
                               : input.audio >= 0
                                   ? audio_channel_texture(input.audio, static_cast<double>(inputs.time_ms) / 1000.0)
                               : input.sound >= 0
                                   ? sound_form_texture(input.sound, static_cast<double>(inputs.time_ms) / 1000.0)
                                   : input.image;
        glBindTexture(input.target, texture);
        bind_sampler(static_cast<GLuint>(unit), input.sampler);
        if (input.location >= 0) uniform1i(input.location, unit);
        int width = input.width, height = input.height;
        if (buffer) buffer_extent(input.source.buffer, &width, &height);
        if (input.video >= 0) video_channel_size(input.video, &width, &height);
        if (input.size_location >= 0)
            gl_entry<PFNGLUNIFORM2FPROC>("glUniform2f")(input.size_location, static_cast<float>(width),
                                                        static_cast<float>(height));
        if (input.source.channel >= 0) {
            float* size = sizes + input.source.channel * 3;
            size[0] = static_cast<float>(width);
            size[1] = static_cast<float>(height);
            size[2] = static_cast<float>(buffer ? 1 : input.depth);
        }
    }
    active_texture(GL_TEXTURE0);
    if (pass.channel_resolution >= 0)
        gl_entry<PFNGLUNIFORM3FVPROC>("glUniform3fv")(pass.channel_resolution, kExtensionChannelCount, sizes);
}

// Unbinds a pass's textures and sampler objects.
static void unbind_pass(const DrawnPass& pass) {
    const auto active_texture = gl_entry<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
    const auto bind_sampler = gl_entry<PFNGLBINDSAMPLERPROC>("glBindSampler");
    for (size_t i = 0; i < pass.samplers.size(); ++i) {
        const GLint unit = unit_of(pass.samplers[i], i);
        active_texture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(pass.samplers[i].target, 0);
        bind_sampler(static_cast<GLuint>(unit), 0);
    }
    active_texture(GL_TEXTURE0);
}

// What a pass draws this frame, in rows: its buffer's (a cube's six faces), the viewport's
// for the shown pass on the framebuffer, none for a buffer that is not drawn; a shown pass
// drawn into its buffer then shows it, at no rows.
static int rows_of_pass(const DrawnPass& pass, bool shown, bool advance, bool accumulation_done,
                        int viewport_rows) {
    if (pass.cube) return advance ? 6 * kCubeBufferSide : 0;
    if (pass.target >= 0) {
        if (!advance || (pass.accumulates && accumulation_done)) return 0;
        int width = 0, height = 0;
        buffer_extent(pass.target, &width, &height);
        return height;
    }
    return shown ? viewport_rows : 0;
}

bool begin_passes_frame(const ShaderParams& params, const FrameInputs& inputs, bool advance) {
    g_frame.active = false;
    if (g_drawn.empty()) return false;
    GLint framebuffer = 0, viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = static_cast<int>(inputs.width), height = static_cast<int>(inputs.height);
    int buffer_width = 0, buffer_height = 0;
    buffer_size(&buffer_width, &buffer_height);
    if (width != buffer_width || height != buffer_height) {
        BufferNeeds needs[kMaxSetBuffers];
        buffer_needs(g_drawn, needs);
        release_buffers();  // a new size starts from zero
        g_history = PassesHistory{};
        if (!prepare_buffers(needs, kMaxSetBuffers, width, height)) return false;
    } else if (g_sizes_from_expressions) {
        // A size that names an input follows its control: remade, from zero, when it moves.
        BufferNeeds needs[kMaxSetBuffers];
        buffer_needs(g_drawn, needs);
        int before[kMaxSetBuffers][2];
        for (int b = 0; b < kMaxSetBuffers; ++b) buffer_extent(b, &before[b][0], &before[b][1]);
        if (!prepare_buffers(needs, kMaxSetBuffers, width, height)) return false;
        for (int b = 0; b < kMaxSetBuffers; ++b) {
            int now[2];
            buffer_extent(b, &now[0], &now[1]);
            if (now[0] != before[b][0] || now[1] != before[b][1]) g_history = PassesHistory{};
        }
    }
    if (advance && !g_history.started) {
        g_history.started = true;
        g_history.first_frame = inputs.frame;
        g_history.first_ms = inputs.time_ms;
    }
    g_history.last_frame = inputs.frame;
    g_history.last_ms = inputs.time_ms;
    g_history.last_advanced = advance;
    // A buffer that does not persist starts each frame from zero.
    if (advance) clear_fleeting_buffers();
    // An accumulating buffer starts again from zero when what it draws changes.
    bool accumulating = false, accumulation_done = false;
    for (const DrawnPass& pass : g_drawn) {
        if (!pass.accumulates) continue;
        accumulating = true;
        accumulation_done = accumulation_done || (reads_subframe(pass) && g_subframe >= g_accumulation_limit);
    }
    if (accumulating && advance) {
        std::vector<double> key = accumulation_key(params, inputs, width, height);
        if (key != g_accumulated_key) {
            clear_buffers();
            g_subframe = 0;
            g_accumulated_key.swap(key);
            accumulation_done = false;
        }
    }
    g_frame.params = params;
    g_frame.inputs = inputs;
    g_frame.framebuffer = framebuffer;
    std::copy(viewport, viewport + 4, g_frame.viewport);
    g_frame.rows.clear();
    g_frame.total_rows = 0;
    for (const DrawnPass& pass : g_drawn) {
        g_frame.rows.push_back(rows_of_pass(pass, &pass == &g_drawn.back(), advance, accumulation_done, viewport[3]));
        g_frame.total_rows += g_frame.rows.back();
    }
    g_frame.rows_done = 0;
    g_frame.active = true;
    return true;
}

int passes_frame_rows() { return g_frame.total_rows; }

bool passes_frame_active() { return g_frame.active && g_frame.rows.size() == g_drawn.size(); }

bool passes_advance(const ShaderParams& params, const FrameInputs& inputs) {
    const float now = inputs.time_ms;
    bool advance = !g_time_held || inputs.frame == 0 || (g_last_held && now != g_last_advance_ms);
    g_last_advance_ms = now;
    g_last_held = g_time_held;
    // A progressive image refines while time is held, up to its limit, and starts again on a
    // change then.
    if (!advance && passes_refine())
        advance = g_subframe < g_accumulation_limit ||
                  accumulation_key(params, inputs, static_cast<int>(inputs.width), static_cast<int>(inputs.height)) !=
                      g_accumulated_key;
    return advance;
}

// Where row of the frame begun falls: the pass, the row in its rows, and how many rows from
// there are in the same part (the pass, or the cube's face). False past the frame's rows.
static bool part_at(int row, size_t* pass, int* row_in_pass, int* rows_in_part) {
    int start = 0;
    for (size_t i = 0; i < g_frame.rows.size(); ++i) {
        const int rows = g_frame.rows[i];
        if (row < start + rows) {
            const int part = g_drawn[i].cube ? kCubeBufferSide : rows;
            *pass = i;
            *row_in_pass = row - start;
            *rows_in_part = part - *row_in_pass % part;
            return true;
        }
        start += rows;
    }
    return false;
}

int passes_rows_in_part(int first_row) {
    size_t pass = 0;
    int row_in_pass = 0, rows_in_part = 0;
    return part_at(first_row, &pass, &row_in_pass, &rows_in_part) ? rows_in_part : 0;
}

// Draws rows [first, first + count) of a pass's target (all of them within one face of a
// cube), with the frame's inputs; scissored unless they are the whole target.
static void draw_pass_rows(const DrawnPass& pass, int first, int count, int rows) {
    const ShaderParams& params = g_frame.params;
    const FrameInputs& inputs = g_frame.inputs;
    const bool part = first > 0 || count < rows;
    if (pass.cube) {
        // Each face at the face's size, looking its way.
        const int face = first / kCubeBufferSide;
        FrameInputs sized = inputs;
        sized.width = sized.height = static_cast<float>(kCubeBufferSide);
        begin_cube_face_draw(face);
        if (part) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, first % kCubeBufferSide, kCubeBufferSide, count);
        }
        bind_pass(pass, params, sized);
        if (pass.face_location >= 0)
            gl_entry<PFNGLUNIFORMMATRIX3FVPROC>("glUniformMatrix3fv")(pass.face_location, 1, GL_FALSE,
                                                                      cube_face_turn(face));
        glRecti(1, 1, -1, -1);
        unbind_pass(pass);
        glDisable(GL_SCISSOR_TEST);
        if (first + count == rows) end_cube_buffer_draw();
        return;
    }
    if (pass.target >= 0) {
        int target_width = 0, target_height = 0;
        buffer_extent(pass.target, &target_width, &target_height);
        begin_buffer_draw(pass.target);
        if (part) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, first, target_width, count);
        }
        // A buffer of its own size is what the pass's resolution inputs give.
        FrameInputs sized = inputs;
        sized.width = static_cast<float>(target_width);
        sized.height = static_cast<float>(target_height);
        sized.subframe = g_subframe;
        bind_pass(pass, params, sized);
        glRecti(1, 1, -1, -1);
        unbind_pass(pass);
        glDisable(GL_SCISSOR_TEST);
        // Its last row drawn, the buffer holds its new frame.
        if (first + count == rows) {
            end_buffer_draw(pass.target);
            if (pass.accumulates) ++g_subframe;
        }
        return;
    }
    const GLint* viewport = g_frame.viewport;
    gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer")(GL_FRAMEBUFFER,
                                                            static_cast<GLuint>(g_frame.framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (part) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(viewport[0], viewport[1] + first, viewport[2], count);
    }
    bind_pass(pass, params, inputs);
    draw_cover_rectangle(pass.program);
    unbind_pass(pass);
    glDisable(GL_SCISSOR_TEST);
}

// The shown pass drew into its own buffer (it reads its last frame): that is shown.
static void show_pass_buffer(const DrawnPass& pass) {
    const GLint* viewport = g_frame.viewport;
    const auto bind_framebuffer = gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    int target_width = 0, target_height = 0;
    buffer_extent(pass.target, &target_width, &target_height);
    bind_framebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(g_frame.framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    bind_framebuffer(GL_READ_FRAMEBUFFER, buffer_framebuffer(pass.target));
    gl_entry<PFNGLBLITFRAMEBUFFERPROC>("glBlitFramebuffer")(
        0, 0, target_width, target_height, viewport[0], viewport[1], viewport[0] + viewport[2],
        viewport[1] + viewport[3], GL_COLOR_BUFFER_BIT, GL_NEAREST);
    bind_framebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
}

bool draw_passes_rows(int first_row, int count) {
    if (!passes_frame_active()) return true;
    const int end_row = std::min(first_row + count, g_frame.total_rows);
    // Part by part: a pass's rows, a cube's face by face.
    size_t pass = 0;
    int row_in_pass = 0, rows_in_part = 0;
    for (int row = first_row; row < end_row && part_at(row, &pass, &row_in_pass, &rows_in_part);) {
        const int drawn = std::min(rows_in_part, end_row - row);
        draw_pass_rows(g_drawn[pass], row_in_pass, drawn, g_frame.rows[pass]);
        row += drawn;
    }
    g_frame.rows_done = std::max(g_frame.rows_done, end_row);
    if (g_frame.rows_done < g_frame.total_rows) return false;
    const DrawnPass& shown = g_drawn.back();
    if (shown.target >= 0) show_pass_buffer(shown);
    gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer")(GL_FRAMEBUFFER,
                                                            static_cast<GLuint>(g_frame.framebuffer));
    glViewport(g_frame.viewport[0], g_frame.viewport[1], g_frame.viewport[2], g_frame.viewport[3]);
    g_frame.active = false;
    return true;
}

void draw_passes(const ShaderParams& params, const FrameInputs& inputs, bool advance) {
    if (!begin_passes_frame(params, inputs, advance)) return;
    draw_passes_rows(0, g_frame.total_rows);
}

bool passes_refine() {
    for (const DrawnPass& pass : g_drawn)
        if (pass.accumulates && reads_subframe(pass)) return true;
    return false;
}

bool passes_refining() { return passes_refine() && g_subframe < g_accumulation_limit; }

void restart_passes() {
    g_frame.active = false;
    clear_buffers();
    clear_cube_buffer();
    g_history = PassesHistory{};
    g_subframe = 0;
    g_accumulated_key.clear();
}

bool shown_pass_has_a_buffer() { return !g_drawn.empty() && g_drawn.back().target >= 0; }

bool passes_keep_state() {
    for (size_t i = 0; i < g_drawn.size(); ++i)
        for (const DrawnInput& input : g_drawn[i].samplers) {
            if (input.source.cube_buffer) {
                // Cube A read by itself or by a pass drawn before it.
                bool drawn_before = false;
                for (size_t j = 0; j < i; ++j) drawn_before = drawn_before || g_drawn[j].cube;
                if (!drawn_before) return true;
            }
            const int b = input.source.buffer;
            if (b < 0) continue;
            bool drawn_before = false;
            for (size_t j = 0; j < i; ++j) drawn_before = drawn_before || g_drawn[j].target == b;
            // Only a buffer that persists carries a frame into the next.
            bool drawn_at_all = false, persists = true;
            for (const DrawnPass& pass : g_drawn)
                if (pass.target == b) {
                    drawn_at_all = true;
                    persists = persists && pass.persistent;
                }
            if (!drawn_before && drawn_at_all && persists) return true;
        }
    return false;
}

PassesHistory passes_history() { return g_history; }
