// The microphone as the sound inputs read it: the system's default recording device, captured
// from the first input that reads it until the program's end (a rebuild keeps it listening).
// Where there is none, the inputs hear silence and the standard error is told once a program,
// however often the shader is rebuilt. A render reads no microphone (it must repeat): silence,
// with a warning.
#pragma once

#include "platform/audio_input.h"

// Renders and checks read no microphone; inputs opened after the call follow it.
void read_no_microphone(bool render);

// Called by each input that reads the microphone as it opens: starts the capture, or starts
// again one that could not be had (the device may be there now).
void open_microphone();

// The latest count samples (at kAudioInputRate, oldest first); silence where none were heard.
void microphone_samples(float* samples, int count);

// At the program's end: stops the capture.
void close_microphone();
