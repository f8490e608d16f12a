// Audio files in a build without libsndfile (the Windows build): every sound is refused with a
// message that says so.
#include "media/audio_file.h"

bool is_audio_file(const std::string&) { return false; }

bool read_audio_file(const std::string&, AudioSamples* sound, std::string* error) {
    *sound = AudioSamples{};
    *error = "audio is not available in this build";
    return false;
}
