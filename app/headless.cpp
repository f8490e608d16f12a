// Headless modes. Both build the shader as --check does; rendering then draws the one
// rectangle into a framebuffer object of the asked size, exactly as the workbench's frame
// does (the same clear colour, uniforms and rectangle), and reads it back.
#include "app/headless.h"

#include "app/frame_names.h"
#include "app/png_file.h"
#include "app/sound_render.h"
#include "app/start_values.h"
#include "app/tiled_render.h"
#include "platform/offscreen_context.h"
#include "render/keyboard_texture.h"
#include "render/microphone.h"
#include "render/sound_forms.h"
#include "platform/standard_streams.h"
#include "render/own_uniforms.h"
#include "render/passes.h"
#include "render/video_channels.h"
#include "source/contract_check.h"
#include "source/source_files.h"
#include "render/shader_program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The exit status when no OpenGL context can be had: neither "builds" nor "does not build".
static const int kNoContextStatus = 3;

// Builds the file on a fresh offscreen context and prints the messages. Returns the exit
// status for a file that cannot be read (2) or a context that cannot be had (3), else -1
// with *built telling whether the program built. With output given, it is opened for the
// image once the file is read and before any work on the context (so an unwritable path
// is reported at once); a failure there returns 1.
int build_file(const std::string& file, bool* built, const std::string* output_path,
               OutputFile* output) {
    GLint size = 0;
    char* source = read_shader_file(file.c_str(), &size);
    if (!source) return 2;
    if (output_path && !open_png_file(*output_path, output)) {
        free(source);
        return 1;
    }
    if (!offscreen_context_start()) {
        free(source);
        if (output) output_file_abandon(output);
        return kNoContextStatus;
    }
    forget_keyboard_textures();  // any of an earlier context went with it
    forget_sound_form_textures();
    decode_videos_synchronously(true);  // each frame shows its time's, always the same
    read_no_microphone(true);
    const ShaderCheck check = check_shader_source(file, source, size);
    free(source);
    for (const std::string& message : check.messages) print_text(stderr, "%s\n", message.c_str());
    *built = check.built;
    return -1;
}

int run_check(const CommandLine& line) {
    name_sound_inputs(true);
    bool built = false;
    const int status = build_file(line.shader_file, &built);
    if (status >= 0) return status;
    offscreen_context_stop();
    return built ? 0 : 1;
}

// --render --audio OUT.wav --duration S without images: builds the shader and writes the
// sound of S seconds from --time.
static int run_sound_render(const CommandLine& line) {
    bool built = false;
    const int status = build_file(line.shader_file, &built);
    if (status >= 0) return status;
    const bool written = built && write_render_sound(line.audio_path, line.shader_file, line.time_ms,
                                                     line.time_ms + line.duration_seconds * 1000.0);
    offscreen_context_stop();
    return written ? 0 : 1;
}

int run_render(const CommandLine& line) {
    if (line.render_path.empty()) return run_sound_render(line);
    const bool in_parts = render_in_parts(line);
    g_shifted_builds = in_parts;
    bool built = false;
    OutputFile output;
    const int status = build_file(line.shader_file, &built, &line.render_path, &output);
    if (status >= 0) return status;
    const int set_status = built ? apply_start_values(line) : -1;
    if (set_status >= 0) {
        offscreen_context_stop();
        output_file_abandon(&output);
        return set_status;
    }
    // Passes that keep state are run from time 0 at --fps, frame by frame, so the image is the
    // one a viewer sees at the time asked for. Other sets, like a single pass, draw the moment
    // alone.
    long long frame = 0;
    double fps = 60.0;
    if (built && passes_keep_state()) {
        fps = line.fps;
        frame = static_cast<long long>(line.time_ms * line.fps / 1000.0);
        while (frame > 0 && frame_time_ms(0.0, frame, line.fps) > line.time_ms) --frame;
        while (frame_time_ms(0.0, frame + 1, line.fps) <= line.time_ms) ++frame;
    }
    if (in_parts) {
        bool done = built && write_image_in_parts(line, frame, fps, &output);
        if (!built) output_file_abandon(&output);
        if (done && !line.audio_path.empty())
            done = write_render_sound(line.audio_path, line.shader_file, line.time_ms,
                                      line.time_ms + 1000.0 / line.fps);
        offscreen_context_stop();
        return done ? 0 : 1;
    }
    std::vector<unsigned char> rgb;
    OffscreenTarget target;
    bool drawn = built && create_offscreen_target(line.width, line.height, &target);
    if (drawn && passes_keep_state()) {
        drawn = replay_frames(line, 0.0, frame);
        if (drawn) drawn = draw_headless_frame(line, line.time_ms, frame, fps);
    } else if (drawn) {
        drawn = draw_headless_frame(line, line.time_ms, 0, 60.0);
    }
    if (drawn) {
        std::vector<unsigned char> bottom_up(static_cast<size_t>(line.width) * 3 *
                                             static_cast<size_t>(line.height));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, line.width, line.height, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
        rgb.resize(bottom_up.size());
        flip_rows(bottom_up.data(), line.width, line.height, rgb.data());
    }
    if (target.framebuffer) delete_offscreen_target(&target);
    // The sound of the frame: from its time for as long as a frame lasts at --fps.
    if (drawn && !line.audio_path.empty())
        drawn = write_render_sound(line.audio_path, line.shader_file, line.time_ms,
                                   line.time_ms + 1000.0 / line.fps);
    offscreen_context_stop();
    if (!drawn) {
        output_file_abandon(&output);
        return 1;
    }
    return write_png_file(&output, rgb.data(), line.width, line.height) ? 0 : 1;
}
