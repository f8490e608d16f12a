// Audio files read with libsndfile through its virtual I/O on a FILE* opened as a regular file:
// the library sees the bytes only, never the name, so the content alone says what a file is.
#include "media/audio_file.h"

#include "platform/regular_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

// The library's reads, seeks and length, on the FILE* it is given.
static sf_count_t file_length(void* data) {
    FILE* file = static_cast<FILE*>(data);
    const long at = ftell(file);
    if (at < 0 || fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = ftell(file);
    fseek(file, at, SEEK_SET);
    return end;
}

static sf_count_t file_seek(sf_count_t offset, int whence, void* data) {
    FILE* file = static_cast<FILE*>(data);
    if (fseek(file, static_cast<long>(offset), whence) != 0) return -1;
    return ftell(file);
}

static sf_count_t file_read(void* bytes, sf_count_t count, void* data) {
    return static_cast<sf_count_t>(fread(bytes, 1, static_cast<size_t>(count), static_cast<FILE*>(data)));
}

static sf_count_t file_write(const void*, sf_count_t, void*) { return 0; }

static sf_count_t file_tell(void* data) { return ftell(static_cast<FILE*>(data)); }

static SF_VIRTUAL_IO g_file_io = {file_length, file_seek, file_read, file_write, file_tell};

// Opens path for the decoder; null, with *error saying why, when it cannot. *file must be
// closed after the decoder.
static SNDFILE* open_sound(const std::string& path, FILE** file, SF_INFO* info, std::string* error) {
    bool not_regular = false;
    *file = open_regular_file(path.c_str(), &not_regular);
    if (!*file) {
        *error = not_regular ? "not a regular file" : strerror(errno);
        return nullptr;
    }
    *info = SF_INFO{};
    SNDFILE* sound = sf_open_virtual(&g_file_io, SFM_READ, info, *file);
    if (!sound || info->channels <= 0 || info->samplerate <= 0) {
        *error = "not an audio file";
        if (sound) sf_close(sound);
        fclose(*file);
        *file = nullptr;
        return nullptr;
    }
    return sound;
}

bool is_audio_file(const std::string& path) {
    FILE* file = nullptr;
    SF_INFO info;
    std::string error;
    SNDFILE* sound = open_sound(path, &file, &info, &error);
    if (!sound) return false;
    sf_close(sound);
    fclose(file);
    return true;
}

// The most samples made room for before they are decoded (a minute at 48 kHz).
static const sf_count_t kReservedSamples = 60 * 48000;

// The most samples a file at rate may have.
static long long samples_allowed(int rate) {
    const long long by_time = static_cast<long long>(kMaxAudioSeconds * rate);
    return by_time < kMaxAudioSamples ? by_time : kMaxAudioSamples;
}

bool read_audio_file(const std::string& path, AudioSamples* sound_out, std::string* error) {
    *sound_out = AudioSamples{};
    FILE* file = nullptr;
    SF_INFO info;
    SNDFILE* sound = open_sound(path, &file, &info, error);
    if (!sound) return false;
    const long long allowed = samples_allowed(info.samplerate);
    const std::string too_long = "longer than " + std::to_string(static_cast<int>(kMaxAudioSeconds / 60)) +
                                 " minutes at " + std::to_string(info.samplerate) + " Hz";
    // A length the header gives is looked at before anything is taken; one it does not (or
    // that lies) is bounded as the samples come.
    const bool length_known = info.frames > 0 && info.frames < SF_COUNT_MAX;
    bool ok = true;
    if (length_known && info.frames > allowed) {
        *error = too_long;
        ok = false;
    }
    AudioSamples decoded;
    decoded.rate = info.samplerate;
    // The length a header gives is only a claim (a FLAC file of a few hundred bytes may say
    // 30 minutes): room is made ahead for a minute's samples at most, and the rest as they come.
    if (ok && length_known)
        decoded.samples.reserve(static_cast<size_t>(std::min<sf_count_t>(info.frames, kReservedSamples)));
    const int channels = info.channels;
    const sf_count_t chunk = channels < 4096 ? 4096 / channels + 1 : 1;
    std::vector<float> frames(static_cast<size_t>(chunk) * static_cast<size_t>(channels));
    while (ok) {
        const sf_count_t got = sf_readf_float(sound, frames.data(), chunk);
        if (got <= 0) break;
        if (static_cast<long long>(decoded.samples.size()) + got > allowed) {
            *error = too_long;
            ok = false;
            break;
        }
        for (sf_count_t i = 0; i < got; ++i) {
            const float* frame = frames.data() + i * channels;
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c) sum += frame[c];
            const float mean = sum / static_cast<float>(channels);
            decoded.samples.push_back(std::isfinite(mean) ? mean : 0.0f);  // a float file's NaN is silence
        }
    }
    if (ok && sf_error(sound) != SF_ERR_NO_ERROR) {
        *error = std::string("cannot be decoded: ") + sf_strerror(sound);
        ok = false;
    }
    if (ok && decoded.samples.empty()) {
        *error = "no samples";
        ok = false;
    }
    sf_close(sound);
    fclose(file);
    if (ok) *sound_out = std::move(decoded);
    return ok;
}
