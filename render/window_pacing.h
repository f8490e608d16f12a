// How the window keeps answering while its shader is heavy: the decisions, without GL, so
// they are tested with tables.
//
// A frame of the window costs what its shader costs to draw. While the whole frames are
// cheap, the shader is drawn straight to the window every frame, as ever. Once the shader's
// draws take longer than the UI may wait, for several frames in a row, the image is drawn in
// bands of rows over several of the window's frames (each band a draw of its own, sized from
// the measured cost so that a frame's bands fit its budget), and the window shows the last
// whole image meanwhile. When whole images become cheap again, the window goes back to
// drawing them straight.
#pragma once

// A window frame's time for its shader's bands, and the draws that count as slow: the UI
// then answers at about 20 frames a second however heavy the shader.
const double kBandBudgetSeconds = 0.030;
const double kSlowDrawSeconds = 0.050;
// Slow draws in a row before the bands begin, and cheap whole images before they end.
const int kSlowDrawsToBands = 3;
const int kCheapImagesToWhole = 3;
// No band is planned to take longer than this, whatever the budget: a driver resets a GPU
// that runs one draw for two seconds.
const double kLongestBandSeconds = 0.5;

struct WindowPacing {
    bool in_bands = false;     // drawing in bands over several window frames
    bool forced = false;       // in bands whatever the cost (the command line asked)
    int slow_draws = 0;        // slow whole draws in a row
    int cheap_images = 0;      // images in bands that would have been cheap whole, in a row
    double seconds_per_row = 0.0;  // measured: a row of the image, drawn
};

// A whole draw of the shader took seconds (its draw and the driver's finishing it).
void note_whole_draw(WindowPacing* pacing, double seconds, int rows);

// A band of rows took seconds to draw.
void note_band(WindowPacing* pacing, int rows, double seconds);

// An image in bands is complete: all its bands took seconds.
void note_banded_image(WindowPacing* pacing, double seconds);

// The rows of the next band, with rows_left of the image still to draw and seconds_left of
// this window frame's budget: an even count (bands start on the image's 2 x 2 blocks of
// pixels, as a whole draw's do), at least 2, at most rows_left.
int next_band_rows(const WindowPacing& pacing, int rows_left, double seconds_left);
