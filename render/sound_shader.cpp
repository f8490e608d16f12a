// The sound program and its block: a kBlockWidth x kBlockHeight two-channel float texture,
// each texel one stereo sample, row by row. Samples are clamped to -1..1 in the shader and
// anything not finite is silence.
//
// Samples are drawn in blocks of kGridFrames that start at multiples of it, each with its own
// iBlockOffset: a sample's time is computed the same way whoever asks for it and however, so
// a render's sound is the same in any parts. The frame loop asks for a few hundred samples at a
// time, in order. They are taken from the last blocks read back; the block after them is drawn
// as soon as they are in use and read into a pixel-pack buffer behind a fence, so by the time
// it is asked for it is there and the loop does not wait for the GPU. Only samples asked for
// out of turn (the first, after a seek or a rebuild, a render's long spans) are drawn and read
// back at once, up to the whole texture's worth of blocks in one go.
#include "render/sound_shader.h"

#include "platform/gl_entry_points.h"
#include "source/dialect.h"
#include "source/program_build.h"

#include <algorithm>
#include <cmath>

static const int kBlockWidth = 512, kBlockHeight = 512;
static const long long kSoundShaderFrames = kSoundShaderSeconds * kSoundRate;
// A block of samples: 16 rows, about 0.19 s.
static const int kGridRows = 16;
static const int kGridFrames = kGridRows * kBlockWidth;

// Where the program's inputs are; -1 for those it does not read.
struct SoundLocations {
    GLint first_sample = -1, block_width = -1, first_row = -1, block_offset = -1, sample_rate = -1, time = -1,
          resolution = -1, frame = -1, channels[kChannelCount] = {-1, -1, -1, -1};
};

// Samples read back: frames [first, first + count), clamped.
struct ReadyBlock {
    long long first = 0;
    int count = 0;
    std::vector<float> stereo;
};

// Samples drawn ahead, being read into buffer until fence is passed; no fence: none.
struct PendingBlock {
    long long first = 0;
    int count = 0;
    GLuint buffer = 0;
    GLsync fence = nullptr;
};

// All mutable state of this file: the program in place, the block it draws into, the
// samples read back and those drawn ahead.
static GLuint g_sound_program = 0;
static SoundLocations g_locations;
static GLuint g_block_framebuffer = 0, g_block_texture = 0;
static ReadyBlock g_ready;
static PendingBlock g_pending;

// Forgets the samples read back and drawn ahead: another program's are others.
static void forget_samples() {
    g_ready.count = 0;
    if (g_pending.fence) gl_entry<PFNGLDELETESYNCPROC>("glDeleteSync")(g_pending.fence);
    g_pending.fence = nullptr;
}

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
    forget_samples();
    const auto location = gl_entry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    g_locations = SoundLocations{};
    g_locations.first_sample = location(g_sound_program, "orvalis_first_sample");
    g_locations.block_width = location(g_sound_program, "orvalis_block_width");
    g_locations.first_row = location(g_sound_program, "orvalis_first_row");
    g_locations.block_offset = location(g_sound_program, "iBlockOffset");
    g_locations.sample_rate = location(g_sound_program, "iSampleRate");
    g_locations.time = location(g_sound_program, "iTime");
    g_locations.resolution = location(g_sound_program, "iResolution");
    g_locations.frame = location(g_sound_program, "iFrame");
    for (int n = 0; n < kChannelCount; ++n)
        g_locations.channels[n] = location(g_sound_program, ("iChannel" + std::to_string(n)).c_str());
    return true;
}

// Deletes the block's framebuffer, texture and pack buffer.
static void release_block() {
    forget_samples();
    if (g_block_framebuffer)
        gl_entry<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers")(1, &g_block_framebuffer);
    if (g_block_texture) glDeleteTextures(1, &g_block_texture);
    if (g_pending.buffer) gl_entry<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers")(1, &g_pending.buffer);
    g_block_framebuffer = g_block_texture = g_pending.buffer = 0;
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

// Draws count samples (at most a grid block) from sample first into the texture from row
// first_row. The caller has saved the state this changes.
static void draw_block(long long first, int count, int first_row) {
    const int rows = (count + kBlockWidth - 1) / kBlockWidth;
    glViewport(0, first_row, kBlockWidth, rows);
    const auto uniform1i = gl_entry<PFNGLUNIFORM1IPROC>("glUniform1i");
    const auto uniform1f = gl_entry<PFNGLUNIFORM1FPROC>("glUniform1f");
    const float seconds = static_cast<float>(static_cast<double>(first) / kSoundRate);
    if (g_locations.first_sample >= 0) uniform1i(g_locations.first_sample, static_cast<GLint>(first));
    if (g_locations.block_width >= 0) uniform1i(g_locations.block_width, kBlockWidth);
    if (g_locations.first_row >= 0) uniform1i(g_locations.first_row, first_row);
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
}

// False, with *error, when the driver has refused anything since the last look.
static bool driver_drew(std::string* error) {
    const GLenum failed = glGetError();
    if (failed == GL_NO_ERROR) return true;
    *error = "the driver did not draw the sound (GL error " + std::to_string(failed) + ")";
    return false;
}

// Makes count samples read back, rg, the ready block from frame first.
static void keep_ready(long long first, int count, const float* rg) {
    g_ready.first = first;
    g_ready.count = count;
    g_ready.stereo.resize(static_cast<size_t>(count) * 2);
    for (size_t i = 0; i < g_ready.stereo.size(); ++i)
        g_ready.stereo[i] = std::isfinite(rg[i]) ? std::min(1.0f, std::max(-1.0f, rg[i])) : 0.0f;
}

// Draws count samples from frame first (a grid block's start), block after block, and waits
// for them: the ready block.
static bool draw_now(long long first, int count, std::string* error) {
    for (int drawn = 0; drawn < count; drawn += kGridFrames)
        draw_block(first + drawn, std::min(kGridFrames, count - drawn), drawn / kBlockWidth);
    const int rows = (count + kBlockWidth - 1) / kBlockWidth;
    std::vector<float> rg(static_cast<size_t>(kBlockWidth) * static_cast<size_t>(rows) * 2);
    glReadPixels(0, 0, kBlockWidth, rows, GL_RG, GL_FLOAT, rg.data());
    if (!driver_drew(error)) return false;
    keep_ready(first, count, rg.data());
    return true;
}

// Draws count samples from frame first into the pack buffer, behind a fence.
static bool draw_ahead(long long first, int count, std::string* error) {
    const auto bind_buffer = gl_entry<PFNGLBINDBUFFERPROC>("glBindBuffer");
    if (!g_pending.buffer) {
        gl_entry<PFNGLGENBUFFERSPROC>("glGenBuffers")(1, &g_pending.buffer);
        bind_buffer(GL_PIXEL_PACK_BUFFER, g_pending.buffer);
        gl_entry<PFNGLBUFFERDATAPROC>("glBufferData")(
            GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(sizeof(float)) * 2 * kGridFrames, nullptr, GL_STREAM_READ);
    }
    draw_block(first, count, 0);
    const int rows = (count + kBlockWidth - 1) / kBlockWidth;
    bind_buffer(GL_PIXEL_PACK_BUFFER, g_pending.buffer);
    glReadPixels(0, 0, kBlockWidth, rows, GL_RG, GL_FLOAT, nullptr);
    bind_buffer(GL_PIXEL_PACK_BUFFER, 0);
    if (!driver_drew(error)) return false;
    g_pending.first = first;
    g_pending.count = count;
    g_pending.fence = gl_entry<PFNGLFENCESYNCPROC>("glFenceSync")(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    return true;
}

// Makes the samples drawn ahead the ready block (waiting for them only when the GPU has not
// finished them yet).
static bool take_pending(std::string* error) {
    const auto wait = gl_entry<PFNGLCLIENTWAITSYNCPROC>("glClientWaitSync");
    GLenum waited = GL_TIMEOUT_EXPIRED;
    while (waited == GL_TIMEOUT_EXPIRED) waited = wait(g_pending.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000);
    gl_entry<PFNGLDELETESYNCPROC>("glDeleteSync")(g_pending.fence);
    g_pending.fence = nullptr;
    if (waited == GL_WAIT_FAILED) {
        *error = "the driver lost the sound drawn ahead";
        return false;
    }
    const auto bind_buffer = gl_entry<PFNGLBINDBUFFERPROC>("glBindBuffer");
    bind_buffer(GL_PIXEL_PACK_BUFFER, g_pending.buffer);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(sizeof(float)) * 2 * g_pending.count;
    const void* rg = gl_entry<PFNGLMAPBUFFERRANGEPROC>("glMapBufferRange")(GL_PIXEL_PACK_BUFFER, 0, bytes,
                                                                          GL_MAP_READ_BIT);
    if (rg) keep_ready(g_pending.first, g_pending.count, static_cast<const float*>(rg));
    gl_entry<PFNGLUNMAPBUFFERPROC>("glUnmapBuffer")(GL_PIXEL_PACK_BUFFER);
    bind_buffer(GL_PIXEL_PACK_BUFFER, 0);
    if (!rg) *error = "the driver did not hand over the sound drawn ahead";
    return rg != nullptr && driver_drew(error);
}

// Fills stereo (its frame 0 being frame first) with frames [from, to) of the sound: from the
// ready block, the block drawn ahead or drawn now; then draws the block after the ready one
// ahead. The sound's state is set up.
static bool fill_frames(long long first, long long from, long long to, float* stereo, std::string* error) {
    for (long long at = from; at < to;) {
        const long long ready_end = g_ready.first + g_ready.count;
        if (g_ready.count > 0 && at >= g_ready.first && at < ready_end) {
            const long long end = std::min(to, ready_end);
            std::copy(g_ready.stereo.begin() + (at - g_ready.first) * 2,
                      g_ready.stereo.begin() + (end - g_ready.first) * 2, stereo + (at - first) * 2);
            at = end;
        } else if (g_pending.fence && at >= g_pending.first && at < g_pending.first + g_pending.count) {
            if (!take_pending(error)) return false;
        } else {
            // Out of turn: the grid blocks from the one at holds on, up to to, at most the
            // texture's worth.
            const long long start = at / kGridFrames * kGridFrames;
            const long long part = std::min({to - start, static_cast<long long>(kBlockWidth) * kBlockHeight,
                                             kSoundShaderFrames - start});
            const long long blocks = (part + kGridFrames - 1) / kGridFrames;
            const long long count = std::min(blocks * kGridFrames, kSoundShaderFrames - start);
            if (!draw_now(start, static_cast<int>(count), error)) return false;
        }
    }
    // The block after the ready one, unless it is drawn already or the sound ends first.
    const long long next = g_ready.first + g_ready.count;
    if (g_pending.fence && g_pending.first == next) return true;
    if (g_pending.fence) {
        gl_entry<PFNGLDELETESYNCPROC>("glDeleteSync")(g_pending.fence);
        g_pending.fence = nullptr;
    }
    if (g_ready.count == 0 || next >= kSoundShaderFrames) return true;
    return draw_ahead(next, static_cast<int>(std::min<long long>(kGridFrames, kSoundShaderFrames - next)), error);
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
        drawn = fill_frames(first, from, to, stereo, error);
        if (!drawn) forget_samples();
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
