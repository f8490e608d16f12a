// The sound program and its block: a kBlockWidth x kBlockHeight two-channel float texture,
// each texel one stereo sample, row by row. A request of fewer samples draws only the rows it
// needs; a longer one is drawn block after block. Samples are clamped to -1..1 in the shader
// and anything not finite is silence.
#include "render/sound_shader.h"

#include "platform/gl_entry_points.h"
#include "source/dialect.h"
#include "source/program_build.h"

#include <algorithm>
#include <cmath>

static const int kBlockWidth = 512, kBlockHeight = 512;
static const long long kSoundShaderFrames = kSoundShaderSeconds * kSoundRate;

// Where the program's inputs are; -1 for those it does not read.
struct SoundLocations {
    GLint first_sample = -1, block_width = -1, block_offset = -1, sample_rate = -1, time = -1,
          resolution = -1, frame = -1, channels[kChannelCount] = {-1, -1, -1, -1};
};

// All mutable state of this file: the program in place and the block it draws into.
static GLuint g_sound_program = 0;
static SoundLocations g_locations;
static GLuint g_block_framebuffer = 0, g_block_texture = 0;

bool build_sound_program(const PassSource& pass, std::vector<std::string>* messages) {
    const std::string& text = pass.source.text;
    PrepareOptions options = pass.options;
    options.file = pass.file;
    options.sound = true;
    const PreparedShader prepared = prepare_shader(text, options);
    const ProgramBuild build = compile_and_link(prepared, text.c_str(), static_cast<GLint>(text.size()));
    for (const std::string& line : build_messages(pass.file, text, prepared, build))
        messages->push_back(place_pass_message(line, pass));
    const auto delete_program = gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
    if (!build.built) {
        delete_program(build.program);
        return false;
    }
    if (g_sound_program) delete_program(g_sound_program);
    g_sound_program = build.program;
    const auto location = gl_entry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    g_locations = SoundLocations{};
    g_locations.first_sample = location(g_sound_program, "orvalis_first_sample");
    g_locations.block_width = location(g_sound_program, "orvalis_block_width");
    g_locations.block_offset = location(g_sound_program, "iBlockOffset");
    g_locations.sample_rate = location(g_sound_program, "iSampleRate");
    g_locations.time = location(g_sound_program, "iTime");
    g_locations.resolution = location(g_sound_program, "iResolution");
    g_locations.frame = location(g_sound_program, "iFrame");
    for (int n = 0; n < kChannelCount; ++n)
        g_locations.channels[n] = location(g_sound_program, ("iChannel" + std::to_string(n)).c_str());
    return true;
}

// Deletes the block's framebuffer and texture.
static void release_block() {
    if (g_block_framebuffer)
        gl_entry<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers")(1, &g_block_framebuffer);
    if (g_block_texture) glDeleteTextures(1, &g_block_texture);
    g_block_framebuffer = g_block_texture = 0;
}

void release_sound_program() {
    if (g_sound_program) gl_entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(g_sound_program);
    g_sound_program = 0;
    g_locations = SoundLocations{};
    release_block();
}

bool sound_shader_present() { return g_sound_program != 0; }

// Makes the block's framebuffer when there is none; false when the driver cannot draw floats.
// Leaves it bound for drawing and reading.
static bool bind_block(std::string* error) {
    const auto bind_framebuffer = gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    if (g_block_framebuffer) {
        bind_framebuffer(GL_FRAMEBUFFER, g_block_framebuffer);
        return true;
    }
    glGenTextures(1, &g_block_texture);
    glBindTexture(GL_TEXTURE_2D, g_block_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG32F, kBlockWidth, kBlockHeight, 0, GL_RG, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl_entry<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers")(1, &g_block_framebuffer);
    bind_framebuffer(GL_FRAMEBUFFER, g_block_framebuffer);
    gl_entry<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D")(
        GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_block_texture, 0);
    if (gl_entry<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus")(GL_FRAMEBUFFER) ==
        GL_FRAMEBUFFER_COMPLETE)
        return true;
    release_block();
    *error = "the driver cannot draw into a float texture, where the sound's samples go";
    return false;
}

// Draws count samples (at most a block) from sample first into the block and reads them into
// stereo. The caller has saved the state this changes.
static bool draw_block(long long first, int count, float* stereo, std::string* error) {
    const int rows = (count + kBlockWidth - 1) / kBlockWidth;
    glViewport(0, 0, kBlockWidth, rows);
    const auto uniform1i = gl_entry<PFNGLUNIFORM1IPROC>("glUniform1i");
    const auto uniform1f = gl_entry<PFNGLUNIFORM1FPROC>("glUniform1f");
    const float seconds = static_cast<float>(static_cast<double>(first) / kSoundRate);
    if (g_locations.first_sample >= 0) uniform1i(g_locations.first_sample, static_cast<GLint>(first));
    if (g_locations.block_width >= 0) uniform1i(g_locations.block_width, kBlockWidth);
    if (g_locations.block_offset >= 0) uniform1f(g_locations.block_offset, seconds);
    if (g_locations.sample_rate >= 0) uniform1f(g_locations.sample_rate, static_cast<float>(kSoundRate));
    if (g_locations.time >= 0) uniform1f(g_locations.time, seconds);
    if (g_locations.frame >= 0) uniform1i(g_locations.frame, 0);
    if (g_locations.resolution >= 0)
        gl_entry<PFNGLUNIFORM3FPROC>("glUniform3f")(g_locations.resolution, static_cast<float>(kBlockWidth),
                                                    static_cast<float>(kBlockHeight), 1.0f);
    // The channels read unit 0, which holds no texture now: black.
    for (GLint channel : g_locations.channels)
        if (channel >= 0) uniform1i(channel, 0);
    glRecti(1, 1, -1, -1);
    std::vector<float> rg(static_cast<size_t>(kBlockWidth) * static_cast<size_t>(rows) * 2);
    glReadPixels(0, 0, kBlockWidth, rows, GL_RG, GL_FLOAT, rg.data());
    const GLenum failed = glGetError();
    if (failed != GL_NO_ERROR) {
        *error = "the driver did not draw the sound (GL error " + std::to_string(failed) + ")";
        return false;
    }
    for (size_t i = 0; i < static_cast<size_t>(count) * 2; ++i)
        stereo[i] = std::isfinite(rg[i]) ? std::min(1.0f, std::max(-1.0f, rg[i])) : 0.0f;
    return true;
}

bool render_sound_frames(long long first, int count, float* stereo, std::string* error) {
    std::fill(stereo, stereo + static_cast<size_t>(std::max(count, 0)) * 2, 0.0f);
    // Only the frames of the sound's span are drawn; those around it stay silent.
    const long long from = std::max(first, 0LL);
    const long long to = std::min(first + count, kSoundShaderFrames);
    if (!g_sound_program || from >= to) return true;

    // What the frame loop has bound, put back after.
    GLint draw_framebuffer = 0, read_framebuffer = 0, program = 0, pack_buffer = 0, texture = 0,
          active_texture = 0, pack_alignment = 4, viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_framebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active_texture);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack_alignment);
    const GLboolean blend = glIsEnabled(GL_BLEND), scissor = glIsEnabled(GL_SCISSOR_TEST);
    const auto bind_buffer = gl_entry<PFNGLBINDBUFFERPROC>("glBindBuffer");
    const auto select_texture = gl_entry<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
    const auto bind_sampler = gl_entry<PFNGLBINDSAMPLERPROC>("glBindSampler");
    select_texture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    GLint sampler = 0;
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    while (glGetError() != GL_NO_ERROR) {}  // what came before is not the sound's

    bool drawn = bind_block(error);
    if (drawn) {
        bind_buffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glBindTexture(GL_TEXTURE_2D, 0);
        bind_sampler(0, 0);
        gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(g_sound_program);
        const long long block = static_cast<long long>(kBlockWidth) * kBlockHeight;
        for (long long at = from; at < to && drawn; at += block) {
            const int part = static_cast<int>(std::min(block, to - at));
            drawn = draw_block(at, part, stereo + (at - first) * 2, error);
        }
    }

    const auto bind_framebuffer = gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    bind_framebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_framebuffer));
    bind_framebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_framebuffer));
    gl_entry<PFNGLUSEPROGRAMPROC>("glUseProgram")(static_cast<GLuint>(program));
    bind_buffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_buffer));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    bind_sampler(0, static_cast<GLuint>(sampler));
    select_texture(static_cast<GLenum>(active_texture));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glPixelStorei(GL_PACK_ALIGNMENT, pack_alignment);
    if (blend) glEnable(GL_BLEND);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    return drawn;
}
