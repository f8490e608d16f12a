// The inputs other tools give their shaders (Shadertoy, GLSL Sandbox, The Book of Shaders,
// Bonzomatic), set by name when a program has them active, with their home meaning and unit.
// Every time input is the workbench's own time (but a video or sound channel's iChannelTime,
// its playback position); every size input the size drawn to.
#pragma once

#include "platform/local_date.h"

#include <GL/gl.h>

#include <vector>

struct FrameInputs {
    float time_ms = 0.0f;         // the "t" uniform
    float delta_seconds = 0.0f;   // of the last frame
    int frame = 0;                // frames drawn before this one
    int subframe = 0;             // frames accumulated since the last change (Fragmentarium)
    float frame_rate = 60.0f;
    float width = 1280.0f, height = 720.0f;             // the size drawn to, in pixels
    float resolution[2] = {1280.0f, 720.0f};            // the workbench's own "resolution"
    float cursor[2] = {0.0f, 0.0f};  // over the image, pixels from the bottom left
    float shadertoy_mouse[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // iMouse, Shadertoy's convention
    float mouse_buttons[2] = {0.0f, 0.0f};  // left and right held over the image, 1 or 0
    // The date inputs: the clock when it is read (the window), or this date (renders, whose
    // date follows the frame's time, so that every run of a frame gives the same image).
    bool fixed_date = false;
    LocalDate date{2000, 1, 1, 0.0};
};

// The calendar date and time of day some seconds after start (no time zone: a clock's
// reading moved on).
LocalDate date_after(const LocalDate& start, double seconds);

// The inputs of the frame being drawn: the window's frame loop (or a headless render) fills
// the size, cursor, mouse and frame rate; the raymarch pass the time and delta. (The date is
// read when a program has a date input, at its upload.)
extern FrameInputs g_frame_inputs;

// Shadertoy's mouse, one call per frame: the cursor (pixels from the bottom left), whether
// the left button is down, and whether the UI has the mouse (then a press does not start).
// Keeps the state between frames; returns iMouse for this frame.
void track_shadertoy_mouse(float x, float y, bool left_down, bool ui_has_mouse, float out[4]);

// Sets the inputs the program in use has active (as listed by list_dialect_inputs) and binds the channel images to their samplers.
void upload_dialect_inputs(const FrameInputs& inputs);

// True when the program in use has a date input (Shadertoy's iDate, u_date).
bool program_reads_date();

// True when the program in use reads the size it is drawn at (iResolution, u_resolution and
// the like; the workbench's own "resolution" is fixed).
bool program_reads_size();

// True when the program in use reads something that changes with no uniform changing: the
// keyboard, a video, a camera, a sound or the sound's spectra.
bool program_reads_moving_input();

// The inputs a program has active, with their locations, and its samplers of other names.
struct DialectInput;
struct ActiveInput {
    const DialectInput* input;
    GLint location;
};
struct OtherSampler {
    GLint location;
    GLenum type;
};
struct InputList {
    std::vector<ActiveInput> active;
    std::vector<OtherSampler> other_samplers;
};

// Lists what program has active.
void list_inputs(GLuint program, InputList* list);

// Sets the listed inputs in the program in use (channel samplers to units 0 to 3, 2D samplers
// of other names to unit 0 as GL leaves them, other samplers each to an empty unit of its
// own); iChannelResolution from the channel images. videos, when given, holds for each
// channel the video it shows (render/video_channels.h) or -1, and audios the sound
// (render/audio_channels.h) or -1: its iChannelTime is the video's or sound's playback
// position.
void upload_inputs(const InputList& list, const FrameInputs& inputs, const int* videos = nullptr,
                   const int* audios = nullptr);

// Lists the inputs and other samplers that program has active, for the uploads that follow;
// the builder calls it for every new program it puts in use.
void list_dialect_inputs(GLuint program);
