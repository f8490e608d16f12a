// Frames drawn without a window: the framebuffer object they go into, one frame drawn as
// the workbench draws it, the replay of the frames before one, and rows read back.
#pragma once

#include "app/command_line.h"

#include <GL/gl.h>

// A framebuffer object of a size, to draw headless frames into.
struct OffscreenTarget {
    GLuint framebuffer = 0, colour = 0;
};
// Makes and binds one; false (with a line on stderr) when the driver cannot.
bool create_offscreen_target(int width, int height, OffscreenTarget* target);
void delete_offscreen_target(OffscreenTarget* target);

// Draws one frame as the workbench would, of line's size and uniforms, at time_ms, as frame
// number frame of a run at fps frames a second (a set's buffer passes only when advance is
// set), over the frame cover set (render/frame_cover.h). False (with a line on stderr) when
// the driver refused to draw.
bool draw_headless_frame(const CommandLine& line, double time_ms, long long frame, double fps,
                         bool advance = true);

// Draws frames 0 to count - 1 of a set whose passes keep state, frame i at
// frame_time_ms(start_ms, i, line.fps), and keeps none of them: the state the frame after
// them starts from. On a terminal, a long replay shows on stderr how far it is. Stops at a
// close request; false when a frame could not be drawn.
bool replay_frames(const CommandLine& line, double start_ms, long long count);

// Copies RGB rows, bottom row first (as GL reads them), into top_down, top row first.
void flip_rows(const unsigned char* bottom_up, int width, int height, unsigned char* top_down);
