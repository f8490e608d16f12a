// Sound forms: a table of open textures, each with the state its form keeps (the smoothed and
// integrated spectra), brought up to date when another time is asked for.
#include "render/sound_forms.h"

#include "media/sound_analysis.h"
#include "render/channels.h"
#include "render/microphone.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// Keeps a table of sound textures whose handles are indexes into it, and fills them on the CPU. A
// request for a texture at a new time gathers samples from a file or the microphone, turns them
// into the form's texels and uploads them; a request at the time already shown returns the texture
// as it is. From a file, the texels follow from the time alone. From the microphone, the smoothed
// and integrated spectra live in the table entry and move one step with each new time. A GL
// context must be current wherever textures are made, filled or closed.
struct SoundFormTexture {
    bool open = false;
    SoundForm form = SoundForm::fft;
    int width = 0;
    GLuint texture = 0;
    std::shared_ptr<const AudioSamples> sound;  // null: the microphone
    bool shown = false;  // the texture holds the form at shown_seconds
    double shown_seconds = 0;
    std::vector<float> smoothed;    // live: the smoothed spectrum so far
    std::vector<float> integrated;  // the integrated spectrum so far
    long long integrated_analyses = 0;  // a file's: the analyses summed into it
};

// All mutable state of this file.
static std::vector<SoundFormTexture> g_forms;
// Indexed by the SoundForm value and holding handles into g_forms, -1 until first use. Its length
// must cover the enum's five values.
static int g_shared[5] = {-1, -1, -1, -1, -1};  // Bonzomatic's, by form

// The sound forms hear: the command line's first sound file, else the microphone.
static std::shared_ptr<const AudioSamples> heard_sound() {
    for (int n = 0; n < kChannelCount; ++n)
        if (channel_option_sound(n)) return channel_option_sound(n);
    return nullptr;
}

GLenum sound_form_target(SoundForm form) {
    return form == SoundForm::waveform || form == SoundForm::spectrum ? GL_TEXTURE_2D : GL_TEXTURE_1D;
}

int open_sound_form(SoundForm form, int width) {
    SoundFormTexture made;
    made.open = true;
    made.form = form;
    // The 1D forms ignore the width asked for, since spectra of kLinearBins floats are written
    // straight into their texels.
    made.width = sound_form_target(form) == GL_TEXTURE_1D ? kLinearBins : std::max(1, width);
    // Chosen once, at opening, and held by the form until it is closed.
    made.sound = heard_sound();
    if (!made.sound) open_microphone();
    made.smoothed.assign(static_cast<size_t>(made.width), 0.0f);
    made.integrated.assign(static_cast<size_t>(made.width), 0.0f);
    const GLenum target = sound_form_target(form);
    glGenTextures(1, &made.texture);
    glBindTexture(target, made.texture);
    // Silence until a time is asked for.
    std::vector<float> silence(static_cast<size_t>(made.width), form == SoundForm::waveform ? 0.5f : 0.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (target == GL_TEXTURE_1D)
        glTexImage1D(target, 0, GL_R32F, made.width, 0, GL_RED, GL_FLOAT, silence.data());
    else
        glTexImage2D(target, 0, GL_R32F, made.width, 1, 0, GL_RED, GL_FLOAT, silence.data());
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The default minifying filter needs mipmaps and only level 0 exists, so without this the
    // texture would be incomplete.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(target, 0);
    // The first closed slot is used again: with 0, 1 and 2 open, closing 1 makes the next handle
    // 1. Whoever closes a form must therefore drop its handle.
    for (size_t i = 0; i < g_forms.size(); ++i)
        if (!g_forms[i].open) {
            g_forms[i] = std::move(made);
            return static_cast<int>(i);
        }
    g_forms.push_back(std::move(made));
    return static_cast<int>(g_forms.size() - 1);
}

void close_sound_form(int handle) {
    if (handle < 0 || handle >= static_cast<int>(g_forms.size())) return;
    SoundFormTexture& form = g_forms[static_cast<size_t>(handle)];
    if (form.texture) glDeleteTextures(1, &form.texture);
    // Reset rather than erased, because erasing would shift the handles after it. The texture name
    // becomes 0, so closing twice does nothing.
    form = SoundFormTexture{};
}

int sound_form_width(int handle) { return g_forms[static_cast<size_t>(handle)].width; }

// The latest count samples heard at seconds: the file's before that time, or the microphone's.
static void heard_samples(const SoundFormTexture& form, double seconds, int count, float* out) {
    // The time matters only for a file; the microphone gives what is latest at the moment of the
    // call.
    if (form.sound)
        samples_before(*form.sound, seconds, count, out);
    else
        microphone_samples(out, count);
}

// The linear spectrum heard at seconds.
static void spectrum_at(const SoundFormTexture& form, double seconds, float* bins) {
    std::vector<float> samples(2 * kLinearBins);
    heard_samples(form, seconds, 2 * kLinearBins, samples.data());
    linear_spectrum(samples.data(), bins);
}

// Brings a file's integrated spectrum to seconds: the analyses at k / kAnalysesPerSecond for
// k = 0 up to the time, each weighing 1 / kAnalysesPerSecond; summed again from 0 when the time
// went back.
static void integrate_file(SoundFormTexture* form, double seconds) {
    // Analysis 0 counts too, hence the + 1: at the time of k = 3 the answer is 4. The 1e-6 keeps a
    // product that rounds to just under 3 from losing that analysis.
    const long long analyses =
        seconds < 0 ? 0 : static_cast<long long>(std::floor(seconds * kAnalysesPerSecond + 1e-6)) + 1;
    // Going forward adds only what is new: from 4 analyses to 6 adds k = 4 and 5. Going back to 2
    // clears the sum and adds k = 0 and 1 again.
    if (analyses < form->integrated_analyses) {
        std::fill(form->integrated.begin(), form->integrated.end(), 0.0f);
        form->integrated_analyses = 0;
    }
    std::vector<float> bins(kLinearBins);
    for (long long k = form->integrated_analyses; k < analyses; ++k) {
        spectrum_at(*form, static_cast<double>(k) / kAnalysesPerSecond, bins.data());
        for (int i = 0; i < kLinearBins; ++i)
            form->integrated[static_cast<size_t>(i)] += bins[static_cast<size_t>(i)] / static_cast<float>(kAnalysesPerSecond);
    }
    form->integrated_analyses = analyses;
}

// The form's texels at seconds.
static void form_at(SoundFormTexture* form, double seconds, float* texels) {
    switch (form->form) {
        case SoundForm::waveform: {
            heard_samples(*form, seconds, form->width, texels);
            // Maps -1..1 to 0..1 and clamps the rest: -0.5 gives 0.25, while 1.4 gives 1.2 and so
            // 1.
            for (int i = 0; i < form->width; ++i) texels[i] = std::min(1.0f, std::max(0.0f, 0.5f + 0.5f * texels[i]));
            break;
        }
        case SoundForm::spectrum: {
            unsigned char bytes[kSoundTextureWidth * kSoundTextureHeight];
            if (form->sound) {
                sound_texture_at(*form->sound, seconds, bytes);
            } else {
                std::vector<float> latest(static_cast<size_t>(sound_texture_history(kAudioInputRate)));
                microphone_samples(latest.data(), static_cast<int>(latest.size()));
                sound_texture_of_latest(latest.data(), static_cast<int>(latest.size()), kAudioInputRate, bytes);
            }
            // Each texel the mean of the bins it covers.
            for (int x = 0; x < form->width; ++x) {
                // Neighbouring ranges meet without gaps: 8 bins over 3 texels give 0-1, 2-4 and
                // 5-7. When there are more texels than bins, the max below keeps a range from
                // being empty, which would divide by zero.
                const int first = x * kSoundTextureWidth / form->width;
                const int end = std::max(first + 1, (x + 1) * kSoundTextureWidth / form->width);
                double sum = 0;
                for (int k = first; k < end; ++k) sum += bytes[k];
                texels[x] = static_cast<float>(sum / (end - first) / 255.0);
            }
            break;
        }
        case SoundForm::fft: spectrum_at(*form, seconds, texels); break;
        case SoundForm::fft_smoothed: {
            std::vector<float> bins(kLinearBins);
            if (form->sound) {
                // From the time alone: the analyses kAnalysesPerSecond apart before it.
                std::fill(form->smoothed.begin(), form->smoothed.end(), 0.0f);
                // Oldest first, so that the newest analysis weighs most: 0.2 at k = 0, 0.16 at k =
                // 1, 0.128 at k = 2. Each new time costs kSmoothedAnalyses + 1 spectra.
                for (int k = kSmoothedAnalyses; k >= 0; --k) {
                    spectrum_at(*form, seconds - k / kAnalysesPerSecond, bins.data());
                    for (int i = 0; i < kLinearBins; ++i)
                        form->smoothed[static_cast<size_t>(i)] =
                            static_cast<float>(kFftSmoothing * form->smoothed[static_cast<size_t>(i)] +
                                               (1 - kFftSmoothing) * bins[static_cast<size_t>(i)]);
                }
            } else {
                // One step from the value kept since the last new time: a bin steady at 1 goes
                // 0.2, 0.36, 0.488.
                spectrum_at(*form, seconds, bins.data());
                for (int i = 0; i < kLinearBins; ++i)
                    form->smoothed[static_cast<size_t>(i)] =
                        static_cast<float>(kFftSmoothing * form->smoothed[static_cast<size_t>(i)] +
                                           (1 - kFftSmoothing) * bins[static_cast<size_t>(i)]);
            }
            std::copy(form->smoothed.begin(), form->smoothed.end(), texels);
            break;
        }
        case SoundForm::fft_integrated: {
            if (form->sound) {
                integrate_file(form, seconds);
            } else {
                // Each new time adds one analysis of fixed weight to the sum kept so far,
                // whichever way the time moved.
                std::vector<float> bins(kLinearBins);
                spectrum_at(*form, seconds, bins.data());
                for (int i = 0; i < kLinearBins; ++i)
                    form->integrated[static_cast<size_t>(i)] +=
                        bins[static_cast<size_t>(i)] / static_cast<float>(kAnalysesPerSecond);
            }
            std::copy(form->integrated.begin(), form->integrated.end(), texels);
            break;
        }
    }
}

GLuint sound_form_texture(int handle, double seconds) {
    SoundFormTexture& form = g_forms[static_cast<size_t>(handle)];
    // Keeps several requests in one frame from advancing the live spectra more than once. The
    // shown flag is needed because shown_seconds starts at 0, itself a time that can be asked for.
    if (form.shown && form.shown_seconds == seconds) return form.texture;
    std::vector<float> texels(static_cast<size_t>(form.width));
    form_at(&form, seconds, texels.data());
    const GLenum target = sound_form_target(form.form);
    glBindTexture(target, form.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (target == GL_TEXTURE_1D)
        glTexSubImage1D(target, 0, 0, form.width, GL_RED, GL_FLOAT, texels.data());
    else
        glTexSubImage2D(target, 0, 0, 0, form.width, 1, GL_RED, GL_FLOAT, texels.data());
    // The earlier binding is not restored, so the caller must bind the returned texture itself.
    glBindTexture(target, 0);
    form.shown = true;
    form.shown_seconds = seconds;
    return form.texture;
}

GLuint shared_sound_form_texture(SoundForm form, double seconds) {
    int& handle = g_shared[static_cast<int>(form)];
    // The handle is a reference into g_shared, so the new one is remembered. Width 0 suits the 1D
    // forms, which set their own.
    if (handle < 0) handle = open_sound_form(form, 0);
    return sound_form_texture(handle, seconds);
}

void forget_sound_form_textures() {
    for (int& handle : g_shared) {
        // Nothing is deleted here: the names belonged to the old context, and in the new one the
        // same number may be another texture. Clearing the entry also restarts its sums and frees
        // the slot.
        if (handle >= 0) g_forms[static_cast<size_t>(handle)] = SoundFormTexture{};
        handle = -1;
    }
}
