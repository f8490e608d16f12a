// Writing sound as a WAV file: 16-bit PCM, stereo, at a given rate, through libsndfile, into
// an output file opened the usual way (platform/output_file.h), block after block.
#pragma once

#include "platform/output_file.h"

#include <string>

struct WavWriter {
    void* sound = nullptr;  // libsndfile's handle, null when not open
    FILE* file = nullptr;   // what it writes to
};

// Starts a WAV file of stereo samples at rate in output, which is open. False, with *error,
// when it cannot (and in a build without libsndfile, always).
bool wav_start(OutputFile* output, int rate, WavWriter* wav, std::string* error);

// Appends frames stereo frames (interleaved L R, -1..1; louder is clipped). False, with
// *error, when they cannot be written.
bool wav_write(WavWriter* wav, const float* stereo, long long frames, std::string* error);

// Finishes the header; the output is then the caller's to finish. False, with *error, when it
// cannot be.
bool wav_end(WavWriter* wav, std::string* error);
