// The window's pacing: when to draw in bands and how many rows a band has.
#include "render/window_pacing.h"

#include <algorithm>

void note_whole_draw(WindowPacing* pacing, double seconds, int rows) {
    if (pacing->in_bands) return;
    pacing->slow_draws = seconds > kSlowDrawSeconds ? pacing->slow_draws + 1 : 0;
    if (pacing->slow_draws < kSlowDrawsToBands || rows <= 0) return;
    pacing->in_bands = true;
    pacing->cheap_images = 0;
    pacing->slow_draws = 0;
    pacing->seconds_per_row = seconds / rows;
}

void note_band(WindowPacing* pacing, int rows, double seconds) {
    if (rows <= 0) return;
    const double measured = seconds / rows;
    // The latest band says most about the next (the view moves, a control changes the cost);
    // half of the last estimate smooths a band that the system interrupted.
    pacing->seconds_per_row =
        pacing->seconds_per_row > 0.0 ? 0.5 * (pacing->seconds_per_row + measured) : measured;
}

void note_banded_image(WindowPacing* pacing, double seconds) {
    if (!pacing->in_bands || pacing->forced) return;
    pacing->cheap_images = seconds < kSlowDrawSeconds / 2 ? pacing->cheap_images + 1 : 0;
    if (pacing->cheap_images < kCheapImagesToWhole) return;
    pacing->in_bands = false;
    pacing->cheap_images = 0;
}

int next_band_rows(const WindowPacing& pacing, int rows_left, double seconds_left) {
    if (rows_left <= 2) return std::max(rows_left, 0);
    const double seconds = std::min(std::max(seconds_left, 0.0), kLongestBandSeconds);
    long long rows = pacing.seconds_per_row > 0.0
                         ? static_cast<long long>(seconds / pacing.seconds_per_row)
                         : 16;  // nothing measured yet: a small first band
    rows = std::min<long long>(std::max<long long>(rows, 2), rows_left);
    if (rows < rows_left) rows -= rows % 2;
    return static_cast<int>(rows);
}
