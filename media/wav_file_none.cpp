// A build without libsndfile writes no sound.
#include "media/wav_file.h"

// Refuses to start or append with a message, while wav_end succeeds, as no sound is ever open here
// to finish.
bool wav_start(OutputFile*, int, WavWriter*, std::string* error) {
    *error = "this build writes no sound (it was made without libsndfile)";
    return false;
}

bool wav_write(WavWriter*, const float*, long long, std::string* error) {
    *error = "this build writes no sound";
    return false;
}

bool wav_end(WavWriter*, std::string*) { return true; }
