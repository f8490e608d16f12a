// The window's pacing: when to draw in bands and how many rows a band has.
#include "render/window_pacing.h"

#include <algorithm>

void note_whole_draw(WindowPacing* pacing, double seconds, int rows) {
    if (pacing->in_bands || pacing->when == BandsWhen::never) return;
    pacing->slow_draws = seconds > kSlowDrawSeconds ? pacing->slow_draws + 1 : 0;
    // A draw longer than the longest band goes to bands at once: the next such draw might be
    // the one a driver resets the GPU for.
    const bool too_long = seconds > kLongestBandSeconds;
    if ((pacing->slow_draws < kSlowDrawsToBands && !too_long) || rows <= 0) return;
    pacing->in_bands = true;
    pacing->cheap_images = 0;
    pacing->slow_draws = 0;
    pacing->seconds_per_row = seconds / rows;
    pacing->row_seconds.assign(static_cast<size_t>(rows), seconds / rows);
}

void note_band(WindowPacing* pacing, int first_row, int rows, int image_rows, double seconds) {
    if (rows <= 0 || first_row < 0 || first_row + rows > image_rows) return;
    const double measured = seconds / rows;
    // The average, for rows not measured yet: the latest band says most about the next, half
    // of the last estimate smooths a band that the system interrupted.
    pacing->seconds_per_row =
        pacing->seconds_per_row > 0.0 ? 0.5 * (pacing->seconds_per_row + measured) : measured;
    if (pacing->row_seconds.size() != static_cast<size_t>(image_rows))
        pacing->row_seconds.assign(static_cast<size_t>(image_rows), 0.0);
    std::fill(pacing->row_seconds.begin() + first_row, pacing->row_seconds.begin() + first_row + rows,
              measured);
}

void note_banded_image(WindowPacing* pacing, double seconds) {
    if (!pacing->in_bands || pacing->when == BandsWhen::always) return;
    pacing->cheap_images = seconds < kSlowDrawSeconds / 2 ? pacing->cheap_images + 1 : 0;
    if (pacing->cheap_images < kCheapImagesToWhole) return;
    pacing->in_bands = false;
    pacing->cheap_images = 0;
}

void note_banded_frame(WindowPacing* pacing, double frame_seconds, double band_seconds) {
    const double ui = std::max(0.0, frame_seconds - band_seconds);
    pacing->ui_seconds = pacing->ui_seconds > 0.0 ? 0.75 * pacing->ui_seconds + 0.25 * ui : ui;
}

double band_budget(const WindowPacing& pacing) {
    return std::min(kMostBandSeconds, std::max(kLeastBandSeconds, kBandFrameSeconds - pacing.ui_seconds));
}

int next_band_rows(const WindowPacing& pacing, int first_row, int rows_left, double seconds_left) {
    if (rows_left <= 2) return std::max(rows_left, 0);
    const double seconds = std::min(std::max(seconds_left, 0.0), kLongestBandSeconds);
    long long rows = 0;
    if (pacing.seconds_per_row <= 0.0) {
        rows = 16;  // nothing measured yet: a small first band
    } else {
        double planned = 0.0;
        while (rows < rows_left) {
            const size_t row = static_cast<size_t>(first_row + rows);
            const double cost = row < pacing.row_seconds.size() && pacing.row_seconds[row] > 0.0
                                    ? pacing.row_seconds[row]
                                    : pacing.seconds_per_row;
            if (planned + cost > seconds * (1.0 + 1e-9)) break;  // a sum's rounding aside
            planned += cost;
            ++rows;
        }
    }
    // A long band's top edge is moved to the nearest row kBandEndIntoBin into a stripe of
    // kBinRows: a software rasteriser's threads take the band's bins row after row of bins and
    // the band ends with the slowest of the last, so a thin last row of bins leaves them
    // little to wait for.
    if (rows >= 4 * kBinRows && rows < rows_left) {
        const long long end = first_row + rows;
        const long long below = (end - kBandEndIntoBin) / kBinRows * kBinRows + kBandEndIntoBin;
        // Up only when that keeps within the longest band.
        const bool longest = seconds >= kLongestBandSeconds;
        const long long moved = end - below <= kBinRows / 2 || longest ? below : below + kBinRows;
        if (moved - first_row < rows_left) rows = moved - first_row;
    }
    if (pacing.max_rows > 0) rows = std::min<long long>(rows, std::max(2, pacing.max_rows));
    rows = std::min<long long>(std::max<long long>(rows, 2), rows_left);
    if (rows < rows_left) rows -= rows % 2;
    return static_cast<int>(rows);
}
