// Sound as other hosts give it to shaders, each a texture of floats brought to the shader's
// time: ISF's "audio" (the waveform: the latest samples, 0.5 + sample / 2, one row) and
// "audioFFT" (the spectrum: the sound texture's row 0, media/sound_analysis.h, as 0..1, its
// bins averaged down to the width asked for), and Bonzomatic's texFFT (a 1D texture of
// kLinearBins linear magnitudes), texFFTSmoothed (the same smoothed over the analyses before
// it) and texFFTIntegrated (each bin's magnitude summed over time: it only grows).
//
// They hear the first sound file the command line gives a channel ("--channel 1=song.ogg"),
// analysed at exactly the shader's time as a sound channel is (so a render repeats), or else
// the microphone (render/microphone.h): its latest samples at each new time.
#pragma once

#include <GL/gl.h>

enum class SoundForm { waveform, spectrum, fft, fft_smoothed, fft_integrated };

// texFFTSmoothed weighs the value before against the new analysis's (1 - this): from a file
// over the kSmoothedAnalyses analyses before the time, kAnalysesPerSecond apart; live, once
// a frame.
const double kFftSmoothing = 0.8;

// Opens a texture of a form in the current context, width texels wide (ISF's forms, at least
// 1; Bonzomatic's are always kLinearBins). Returns its handle.
int open_sound_form(SoundForm form, int width);

// Deletes its texture; -1 is none.
void close_sound_form(int handle);

// Its texture (GL_TEXTURE_1D for Bonzomatic's forms, else GL_TEXTURE_2D, one row) holding the
// form at the shader's time seconds.
GLuint sound_form_texture(int handle, double seconds);
GLenum sound_form_target(SoundForm form);
int sound_form_width(int handle);

// Bonzomatic's textures, one of each form shared by every program of the current context,
// opened at the first use.
GLuint shared_sound_form_texture(SoundForm form, double seconds);

// Forgets the shared textures (a new context begins: they went with the last).
void forget_sound_form_textures();
