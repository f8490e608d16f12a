// Renders in parts: the parts of render/frame_cover.h drawn into one target of the largest
// part's size, each sample read back and summed, the band's average handed to the PNG
// writer when its last part is done. On a terminal a long render says how far it is.
#include "app/tiled_render.h"

#include "app/headless_frame.h"
#include "app/png_file.h"
#include "platform/standard_streams.h"
#include "render/frame_cover.h"
#include "render/passes.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

// A part is at most this many pixels a side, and a band of rows this many pixels: a few
// hundred megabytes at most for the target, the sums and the band.
static const int kPartSide = 4096;
static const long long kBandPixels = 4096LL * 2048;

// All mutable state of this file.
static bool g_feedback_said = false;  // that samples are not used: once a run

bool render_in_parts(const CommandLine& line) {
    return line.samples > 1 || line.tile_side > 0 || line.width > kWholeImageSide ||
           line.height > kWholeImageSide;
}

struct PartsRender {
    const CommandLine* line = nullptr;
    double time_ms = 0, fps = 60;
    long long frame = 0;
    std::vector<FrameCover> parts;
    size_t next = 0;            // the first part not drawn yet
    bool advanced = false;      // a set's buffers have drawn this frame
    std::vector<uint32_t> sums;  // of a part's samples, bottom row first
    std::vector<unsigned char> pixels;
    bool progress = false;
    std::chrono::steady_clock::time_point start, shown;
};

bool draw_sampled(const CommandLine& line, const FrameCover& part, double time_ms, long long frame,
                  double fps, bool advance, std::vector<uint32_t>* sums, std::vector<unsigned char>* average) {
    // An image pass that reads its own last frame is drawn once a frame, at the centres: the
    // other samples would only show it again.
    const bool drawn_once = multipass() && shown_pass_has_a_buffer();
    if (line.samples > 1 && drawn_once && !g_feedback_said) {
        g_feedback_said = true;
        print_text(stderr, "orvalis: warning: the image pass reads its own last frame, so it is drawn once a "
                           "frame: --samples %d is not used\n", line.samples);
    }
    const int samples = drawn_once ? 1 : line.samples;
    const size_t count = static_cast<size_t>(part.width) * static_cast<size_t>(part.height) * 3;
    sums->assign(count, 0);
    average->resize(count);
    for (int sample = 0; sample < samples; ++sample) {
        FrameCover cover = part;
        sample_offset(sample, samples, &cover.jitter_x, &cover.jitter_y);
        set_frame_cover(cover);
        const bool drawn = draw_headless_frame(line, time_ms, frame, fps, advance && sample == 0);
        if (!drawn) {
            cover_whole_image();
            return false;
        }
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, part.width, part.height, GL_RGB, GL_UNSIGNED_BYTE, average->data());
        for (size_t i = 0; i < count; ++i) (*sums)[i] += (*average)[i];
    }
    cover_whole_image();
    const uint32_t n = static_cast<uint32_t>(samples);
    for (size_t i = 0; i < count; ++i) (*average)[i] = static_cast<unsigned char>(((*sums)[i] + n / 2) / n);
    return true;
}

// Draws one part with all its samples and puts its average into the band's rows (top row
// first), which start at the image's row first_row from the top.
static bool draw_part(PartsRender* render, const FrameCover& part, int first_row, unsigned char* band) {
    const CommandLine& line = *render->line;
    if (!draw_sampled(line, part, render->time_ms, render->frame, render->fps, !render->advanced,
                      &render->sums, &render->pixels))
        return false;
    render->advanced = true;
    const size_t band_row = static_cast<size_t>(line.width) * 3;
    const size_t part_row = static_cast<size_t>(part.width) * 3;
    const int top = line.height - (part.y + part.height);  // the part's top row, from the top
    for (int j = 0; j < part.height; ++j) {
        const int row = top + (part.height - 1 - j) - first_row;
        memcpy(band + static_cast<size_t>(row) * band_row + static_cast<size_t>(part.x) * 3,
               render->pixels.data() + static_cast<size_t>(j) * part_row, part_row);
    }
    return true;
}

// The PNG writer's band maker: draws the parts of the band that starts at row first_row
// (from the top); returns its rows.
static int make_band(void* context, int first_row, unsigned char* band) {
    PartsRender* render = static_cast<PartsRender*>(context);
    if (render->next >= render->parts.size()) return 0;
    const int bottom = render->parts[render->next].y;
    const int rows = render->parts[render->next].height;
    if (render->line->height - (bottom + rows) != first_row) return 0;
    while (render->next < render->parts.size() && render->parts[render->next].y == bottom) {
        if (!draw_part(render, render->parts[render->next], first_row, band)) return 0;
        ++render->next;
    }
    if (!render->progress) return rows;
    const auto now = std::chrono::steady_clock::now();
    const double since = std::chrono::duration<double>(now - render->shown).count();
    if (since < 0.25 && render->next < render->parts.size()) return rows;
    render->shown = now;
    const double seconds = std::chrono::duration<double>(now - render->start).count();
    const double done = static_cast<double>(first_row + rows) / render->line->height;
    const long long left = done > 0 ? static_cast<long long>(seconds / done - seconds + 0.5) : 0;
    print_text(stderr, "\rrendering: %d of %d rows, %lld:%02lld left  ", first_row + rows,
               render->line->height, left / 60, left % 60);
    fflush(stderr);
    return rows;
}

bool write_image_in_parts(const CommandLine& line, long long frame, double fps, OutputFile* output) {
    PartsRender render;
    render.line = &line;
    render.time_ms = line.time_ms;
    render.frame = frame;
    render.fps = fps;
    // A set of passes is drawn whole: its buffers are of the image's size.
    const int side = multipass() ? kWholeImageSide : line.tile_side > 0 ? line.tile_side : kPartSide;
    const long long pixels = multipass() ? static_cast<long long>(line.width) * line.height
                             : line.tile_side > 0 ? static_cast<long long>(line.tile_side) * line.width
                                                  : kBandPixels;
    render.parts = image_tiles(line.width, line.height, side, pixels);
    if (multipass() && line.tile_side > 0 && render.parts.size() == 1)
        print_text(stderr, "orvalis: warning: a shader of several passes is drawn whole, not in parts of %d\n",
                   line.tile_side);
    if (multipass() && render.parts.size() > 1) {
        print_text(stderr, "orvalis: a shader of several passes is drawn whole: at most %dx%d pixels\n",
                   kWholeImageSide, kWholeImageSide);
        output_file_abandon(output);
        return false;
    }
    int width = 0, height = 0;
    for (const FrameCover& part : render.parts) {
        width = std::max(width, part.width);
        height = std::max(height, part.height);
    }
    OffscreenTarget target;
    if (!create_offscreen_target(width, height, &target)) {
        output_file_abandon(output);
        return false;
    }
    if (passes_keep_state() && !replay_frames(line, 0.0, frame)) {
        delete_offscreen_target(&target);
        output_file_abandon(output);
        return false;
    }
    int band_rows = 0;
    for (const FrameCover& part : render.parts) band_rows = std::max(band_rows, part.height);
    std::vector<unsigned char> band(static_cast<size_t>(line.width) * 3 * static_cast<size_t>(band_rows));
    render.progress = render.parts.size() > 4 && stderr_is_terminal();
    render.start = render.shown = std::chrono::steady_clock::now();
    const bool written = write_png_file_in_bands(output, line.width, line.height, band_rows,
                                                 band.data(), make_band, &render);
    if (render.progress) print_text(stderr, "\r%60s\r", "");
    cover_whole_image();
    delete_offscreen_target(&target);
    return written;
}
