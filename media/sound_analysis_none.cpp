// The sound texture in a build without the FFT library (the Windows build, which reads no
// audio either): silence, an empty spectrum and a flat waveform.
#include "media/sound_analysis.h"

#include <cstring>

void sound_texture_at(const AudioSamples&, double, unsigned char* bytes) {
    memset(bytes, 0, kSoundTextureWidth);
    memset(bytes + kSoundTextureWidth, 128, kSoundTextureWidth);
}
