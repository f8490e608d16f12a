// How the window keeps answering while its shader is heavy: the decisions, without GL, so
// they are tested with tables.
//
// A frame of the window costs what its shader costs to draw. While the whole frames are
// cheap, the shader is drawn straight to the window every frame, as ever. Once the shader's
// draws take longer than the UI may wait, for several frames in a row, the image is drawn in
// bands of rows over several of the window's frames (each band a draw of its own, sized from
// what those rows cost the last time, so that a frame's bands fill what the frame leaves
// them), and the window shows the last whole image meanwhile. When whole images become cheap
// again, the window goes back to drawing them straight.
#pragma once

#include <vector>

// The window's frame the bands aim at (the UI then answers at over 20 frames a second
// however heavy the shader), and the share of it the bands get at least and at most: the
// rest is the UI's own, as measured.
const double kBandFrameSeconds = 0.040;
const double kLeastBandSeconds = 0.015;
const double kMostBandSeconds = 0.035;
// A draw slower than this is slow.
const double kSlowDrawSeconds = 0.050;
// Slow draws in a row before the bands begin (but one longer than the longest band is
// enough), and cheap whole images before they end.
const int kSlowDrawsToBands = 3;
const int kCheapImagesToWhole = 3;
// No band is planned to take longer than this, whatever the budget: a driver resets a GPU
// that runs one draw for two seconds.
const double kLongestBandSeconds = 0.5;

// The rows of a software rasteriser's bins (llvmpipe's 64 x 64), and how far into a stripe of
// them a long band ends.
const int kBinRows = 64;
const int kBandEndIntoBin = 12;

// When bands are drawn: when the shader is heavy (the default), always, or never (every
// image drawn whole, as the window always did).
enum class BandsWhen { heavy, always, never };

struct WindowPacing {
    BandsWhen when = BandsWhen::heavy;
    bool in_bands = false;     // drawing in bands over several window frames
    int slow_draws = 0;        // slow whole draws in a row
    int cheap_images = 0;      // images in bands that would have been cheap whole, in a row
    double seconds_per_row = 0.0;  // measured: a row of the image, on average
    std::vector<double> row_seconds;  // measured: each row, when its band was last drawn
    double ui_seconds = 0.0;   // measured: a window frame's time besides its bands
    int max_rows = 0;          // the most rows a band may have; 0: as many as fit
};

// A whole draw of the shader took seconds (its draw and the driver's finishing it).
void note_whole_draw(WindowPacing* pacing, double seconds, int rows);

// The band of rows from first_row (of an image rows high) took seconds to draw.
void note_band(WindowPacing* pacing, int first_row, int rows, int image_rows, double seconds);

// An image in bands is complete: all its bands took seconds.
void note_banded_image(WindowPacing* pacing, double seconds);

// A window frame in bands took frame_seconds, of which its bands band_seconds.
void note_banded_frame(WindowPacing* pacing, double frame_seconds, double band_seconds);

// The time a frame's bands may take: what the frame aims at less the UI's own time.
double band_budget(const WindowPacing& pacing);

// The rows of the next band from first_row, with rows_left of the image still to draw and
// seconds_left of this frame's budget: as many as the rows cost last time fit (at the
// average where not known), an even count (bands start on the image's 2 x 2 blocks of
// pixels, as a whole draw's do), at least 2, at most rows_left (and max_rows when set); a
// band of 4 stripes of bins or more ends kBandEndIntoBin rows into a stripe, the nearest such
// row to what fits (within half a stripe; the one below when the band is at the longest).
int next_band_rows(const WindowPacing& pacing, int first_row, int rows_left, double seconds_left);
