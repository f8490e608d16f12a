// WAV files through libsndfile, which writes through our own file stream (its virtual I/O),
// so the output's temporary file and its interrupt guard work as for any other output.
#include "media/wav_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Measures by seeking to the end, then goes back to where the stream was, since the next write
// continues from the current position.
sf_count_t stream_length(void* user) {
    FILE* file = static_cast<FILE*>(user);
    const long at = ftell(file);
    if (at < 0 || fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = ftell(file);
    fseek(file, at, SEEK_SET);
    return end;
}

// fseek tells only success or failure, while libsndfile expects the new position, so ftell
// supplies it.
sf_count_t stream_seek(sf_count_t offset, int whence, void* user) {
    FILE* file = static_cast<FILE*>(user);
    if (fseek(file, static_cast<long>(offset), whence) != 0) return -1;
    return ftell(file);
}

// With items of one byte, the count returned is in bytes, as libsndfile expects; stream_write does
// the same.
sf_count_t stream_read(void* data, sf_count_t count, void* user) {
    return static_cast<sf_count_t>(fread(data, 1, static_cast<size_t>(count), static_cast<FILE*>(user)));
}

sf_count_t stream_write(const void* data, sf_count_t count, void* user) {
    return static_cast<sf_count_t>(fwrite(data, 1, static_cast<size_t>(count), static_cast<FILE*>(user)));
}

sf_count_t stream_tell(void* user) { return ftell(static_cast<FILE*>(user)); }

SF_VIRTUAL_IO g_stream_io = {stream_length, stream_seek, stream_read, stream_write, stream_tell};

}  // namespace

bool wav_start(OutputFile* output, int rate, WavWriter* wav, std::string* error) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Kept beside the handle so that wav_end can ask the stream itself about failed writes.
    wav->file = output->file;
    SNDFILE* sound = sf_open_virtual(&g_stream_io, SFM_WRITE, &info, output->file);
    if (!sound) {
        *error = sf_strerror(nullptr);
        return false;
    }
    wav->sound = sound;
    return true;
}

bool wav_write(WavWriter* wav, const float* stereo, long long frames, std::string* error) {
    // Rounded to the nearest step of 16 bits, clipped; what is not a number is silence.
    std::vector<short> samples(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Infinities become silence too, not full scale. The scale is the same both ways: 1 gives
        // 32767, -1 gives -32767, and 0.5 gives 16383.5, rounded to 16384.
        const float value = std::isfinite(stereo[i]) ? std::min(1.0f, std::max(-1.0f, stereo[i])) : 0.0f;
        samples[i] = static_cast<short>(std::lround(value * 32767.0f));
    }
    SNDFILE* sound = static_cast<SNDFILE*>(wav->sound);
    if (sf_writef_short(sound, samples.data(), frames) == frames) return true;
    *error = sf_strerror(sound);
    return false;
}

bool wav_end(WavWriter* wav, std::string* error) {
    SNDFILE* sound = static_cast<SNDFILE*>(wav->sound);
    // Cleared before closing, so a second call, or one for a writer that never started, finds
    // nothing to do and succeeds.
    wav->sound = nullptr;
    if (!sound) return true;
    sf_write_sync(sound);
    // The stream's error flag stays set once a write has failed, so this also catches failures
    // from earlier blocks.
    const bool fine = !ferror(wav->file);
    const int closed = sf_close(sound);
    if (fine && closed == 0) return true;
    *error = "cannot write the sound";
    return false;
}
