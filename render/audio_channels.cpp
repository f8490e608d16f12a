// Sound channels: a table of open sounds, each with its texture, made once at 512 x 2 and its
// texels replaced only when another time is asked for.
#include "render/audio_channels.h"

#include "media/channel_file.h"
#include "media/sound_analysis.h"
#include "render/microphone.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

struct AudioChannel {
    bool open = false;
    std::shared_ptr<const AudioSamples> sound;  // null: the microphone
    GLuint texture = 0;
    bool shown = false;        // the texture holds the analysis at shown_seconds
    double shown_seconds = 0;
};

// A sound decoded, kept for the next load to take again while its file is as it was.
struct DecodedSound {
    std::string path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
    std::shared_ptr<const AudioSamples> sound;
};

// All mutable state of this file.
static std::vector<AudioChannel> g_audios;
static std::vector<DecodedSound> g_decoded;
static std::vector<std::shared_ptr<const AudioSamples>> g_sounds;  // open_channel_sounds

// Lists the open channels' sounds again, each once.
static void list_open_sounds() {
    g_sounds.clear();
    for (const AudioChannel& audio : g_audios)
        if (audio.open && audio.sound &&
            std::find(g_sounds.begin(), g_sounds.end(), audio.sound) == g_sounds.end())
            g_sounds.push_back(audio.sound);
}

bool is_channel_audio(const std::string& path) {
    return file_kind(path) == FileKind::other && is_audio_file(path);
}

std::shared_ptr<const AudioSamples> read_channel_audio(const std::string& path, std::string* error) {
    // A rebuild names the same files again: a whole song is decoded once, not at each build.
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(path, failed);
    const std::filesystem::file_time_type written =
        failed ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(path, failed);
    for (const DecodedSound& decoded : g_decoded)
        if (!failed && decoded.path == path && decoded.size == size && decoded.written == written)
            return decoded.sound;
    auto sound = std::make_shared<AudioSamples>();
    if (!read_audio_file(path, sound.get(), error)) return nullptr;
    // Sounds no channel shows any more go, so that only what is in use stays in memory.
    g_decoded.erase(std::remove_if(g_decoded.begin(), g_decoded.end(),
                                   [&path](const DecodedSound& decoded) {
                                       return decoded.path == path || decoded.sound.use_count() == 1;
                                   }),
                    g_decoded.end());
    if (!failed) g_decoded.push_back({path, size, written, sound});
    return sound;
}

int open_audio_channel(std::shared_ptr<const AudioSamples> sound) {
    AudioChannel audio;
    audio.open = true;
    audio.sound = std::move(sound);
    if (!audio.sound) open_microphone();
    glGenTextures(1, &audio.texture);
    glBindTexture(GL_TEXTURE_2D, audio.texture);
    // Silence until a time is asked for: an empty spectrum, a flat waveform.
    std::vector<unsigned char> silence(kSoundTextureWidth * kSoundTextureHeight, 0);
    std::fill(silence.begin() + kSoundTextureWidth, silence.end(), 128);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // One channel of bytes, held as RGBA (green and blue 0, alpha 1): a shader reads exactly what
    // a one-channel texture gives it, and Mesa's software renderer samples RGBA bytes faster
    // (the one-channel form cost a 1280 x 720 frame reading it at every pixel about 4 % more).
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSoundTextureWidth, kSoundTextureHeight, 0, GL_RED,
                 GL_UNSIGNED_BYTE, silence.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    size_t index = 0;
    while (index < g_audios.size() && g_audios[index].open) ++index;
    if (index == g_audios.size()) g_audios.push_back(audio);
    else g_audios[index] = audio;
    list_open_sounds();
    return static_cast<int>(index);
}

void close_audio_channel(int index) {
    if (index < 0 || index >= static_cast<int>(g_audios.size())) return;
    AudioChannel& audio = g_audios[static_cast<size_t>(index)];
    if (audio.texture) glDeleteTextures(1, &audio.texture);
    audio = AudioChannel{};
    list_open_sounds();
}

GLuint audio_channel_texture(int index, double seconds) {
    AudioChannel& audio = g_audios[static_cast<size_t>(index)];
    if (audio.shown && audio.shown_seconds == seconds) return audio.texture;
    unsigned char bytes[kSoundTextureWidth * kSoundTextureHeight];
    if (audio.sound) {
        sound_texture_at(*audio.sound, seconds, bytes);
    } else {
        std::vector<float> latest(static_cast<size_t>(sound_texture_history(kAudioInputRate)));
        microphone_samples(latest.data(), static_cast<int>(latest.size()));
        sound_texture_of_latest(latest.data(), static_cast<int>(latest.size()), kAudioInputRate, bytes);
    }
    glBindTexture(GL_TEXTURE_2D, audio.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSoundTextureWidth, kSoundTextureHeight, GL_RED,
                    GL_UNSIGNED_BYTE, bytes);
    glBindTexture(GL_TEXTURE_2D, 0);
    audio.shown = true;
    audio.shown_seconds = seconds;
    return audio.texture;
}

double audio_channel_time(int index, double seconds) {
    if (!g_audios[static_cast<size_t>(index)].sound) return seconds;
    const AudioSamples& sound = *g_audios[static_cast<size_t>(index)].sound;
    const double length = static_cast<double>(sound.samples.size()) / sound.rate;
    if (length <= 0) return seconds;
    const double position = std::fmod(seconds, length);
    return position < 0 ? position + length : position;
}

const std::vector<std::shared_ptr<const AudioSamples>>& open_channel_sounds() { return g_sounds; }
