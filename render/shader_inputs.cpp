// Inputs of other tools' dialects. The active uniforms of each program are listed once, so a
// shader of the workbench's own contract, which has none of these, costs nothing per frame.
#include "render/shader_inputs.h"

#include "platform/gl_entry_points.h"
#include "platform/local_date.h"
#include "source/dialect_inputs.h"
#include "render/channels.h"
#include "render/keyboard_texture.h"
#include "render/video_channels.h"
#include "render/audio_channels.h"
#include "render/sound_forms.h"
#include "source/contract_check.h"

#include <GL/glext.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Samplers of other names (Bonzomatic's texNoise, a "backbuffer", one a shader declares and
// nobody feeds): a 2D one reads unit 0 as every GL host leaves it, which on Shadertoy is
// iChannel0 (a sampler2D too). One of another type cannot share unit 0 with iChannel0 (two
// sampler types on one unit make every draw fail): it gets an empty unit of its own from
// here on, and reads black.
static const GLint kFirstEmptyUnit = kChannelCount;
// The VS Code extension's iKeyboard reads the last unit GL promises a fragment shader.
static const GLint kKeyboardUnit = 15;
// Bonzomatic's spectra read the three units below it.
static const GLint kFirstFftUnit = 12;

// All mutable state of this file: the frame's inputs, the active inputs of the program in use,
// its samplers of other names, and Shadertoy's mouse between frames.
FrameInputs g_frame_inputs;
// Filled by list_dialect_inputs and read by the program_reads_ functions and
// upload_dialect_inputs. It holds locations, which belong to one linked program, so it has to be
// listed again whenever another program takes over.
static InputList g_image_inputs;
// Laid out as iMouse: x and y the last held place, z and w the place of the press, their signs
// telling held from released and the press frame from later ones.
static float g_mouse[4] = {0, 0, 0, 0};
static bool g_mouse_was_down = false;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, and back.
static long long days_from_civil(long long year, int month, int day) {
    // Years are counted from March here, so January and February belong to the year before and a
    // leap day falls at the very end of its year.
    year -= month <= 2;
    // An era is 400 years, always 146097 days. The shift by 399 makes the division round down for
    // negative years, where C++ would round towards zero.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long year_of_era = year - era * 400;
    // Days since 1 March: 153 days in every five months reproduces the 31 and 30 day pattern. 1
    // March gives 0, and 29 February gives 337 + 28 = 365.
    const long long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 719468 is the number of days from 1 March of year 0 to 1970-01-01. For 2000-01-01: era 4,
    // day of era 146037, so 584388 + 146037 - 719468 = 10957.
    return era * 146097 + day_of_era - 719468;
}
static void civil_from_days(long long days, int* year, int* month, int* day) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long day_of_era = days - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters only on the final day
    // of an era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const long long year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // The month counted from March, 0 to 11. Day 306 gives 1532 / 153 = 10, which becomes January,
    // day 1, and the year then moves on by one since the March-based year began in the previous
    // one.
    const long long mp = (5 * day_of_year + 2) / 153;
    *day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(year_of_era + era * 400 + (*month <= 2));
}

LocalDate date_after(const LocalDate& start, double seconds) {
    const double total = start.seconds + seconds;
    // Rounded down rather than towards zero, so a negative sum falls on the day before: -5 seconds
    // gives -1 day and 86395 seconds, keeping the time of day from going below 0.
    const double whole_days = std::floor(total / 86400.0);
    LocalDate date{};
    civil_from_days(days_from_civil(start.year, start.month, start.day) +
                        static_cast<long long>(whole_days),
                    &date.year, &date.month, &date.day);
    date.seconds = total - whole_days * 86400.0;
    return date;
}

void track_shadertoy_mouse(float x, float y, bool left_down, bool ui_has_mouse, float out[4]) {
    // The UI can only keep a press from starting. Once a drag is held it goes on while the button
    // is down, even when the cursor passes over the UI.
    const bool held = left_down && (g_mouse_was_down || !ui_has_mouse);
    if (held) {
        g_mouse[0] = x;
        g_mouse[1] = y;
        if (!g_mouse_was_down) {
            // Pressed this frame: z and w positive (w only now), at the press.
            g_mouse[2] = x;
            g_mouse[3] = y;
        } else {
            // From the second held frame on w is negative. Pressed at (100, 50) and dragged to
            // (120, 60), the output goes from 100, 50, 100, 50 to 120, 60, 100, -50, and on
            // release to 120, 60, -100, -50.
            g_mouse[3] = -std::abs(g_mouse[3]);
        }
        g_mouse[2] = std::abs(g_mouse[2]);
    } else {
        // Released: xy keep the last held place, z and w turn negative.
        g_mouse[2] = -std::abs(g_mouse[2]);
        // Negating the absolute value, not the value, keeps the sign steady over any number of
        // released frames.
        g_mouse[3] = -std::abs(g_mouse[3]);
    }
    // Keeps held, not left_down: a press the UI took is not remembered, so if the UI lets the
    // mouse go with the button still down, that frame counts as the press.
    g_mouse_was_down = held;
    // The size is taken from g_mouse because out, though written as an array, is a pointer here.
    memcpy(out, g_mouse, sizeof g_mouse);
}

void list_dialect_inputs(GLuint program) { list_inputs(program, &g_image_inputs); }

void list_inputs(GLuint program, InputList* list) {
    std::vector<ActiveInput>& active_inputs = list->active;
    std::vector<OtherSampler>& other_samplers = list->other_samplers;
    // The list may still hold another program's entries, so both vectors are emptied before they
    // are filled.
    active_inputs.clear();
    other_samplers.clear();
    const auto location = gl_entry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    for (const ActiveUniform& uniform : active_uniforms(program)) {
        const std::string& name = uniform.name;
        const GLenum type = uniform.type;
        bool known = false;
        for (int i = 0; i < kDialectInputCount; ++i) {
            const DialectInput& input = kDialectInputs[i];
            // Name and type must both match, since the upload is chosen by the table entry. A
            // uniform with a known name but another type is not fed as that input; if it is a
            // sampler it goes to the other samplers below.
            if (name != input.name || type != input.type) continue;
            active_inputs.push_back(ActiveInput{&input, location(program, input.name)});
            known = true;
        }
        // Unknown uniforms that are not samplers are left out of both lists, so nothing here
        // writes to them.
        if (!known && is_sampler_type(type))
            other_samplers.push_back(OtherSampler{location(program, name.c_str()), type});
    }
}

bool program_reads_date() {
    for (const ActiveInput& active : g_image_inputs.active)
        if (active.input->value == InputValue::date || active.input->value == InputValue::u_date)
            return true;
    return false;
}

bool program_reads_size() {
    for (const ActiveInput& active : g_image_inputs.active)
        if (active.input->value == InputValue::size3 || active.input->value == InputValue::size2)
            return true;
    return false;
}

// Judged from the list alone for the spectra and the keyboard, which count as moving whenever they
// are active, but for channels by what each one holds now, so the answer can change without a new
// build.
bool program_reads_moving_input() {
    for (const ActiveInput& active : g_image_inputs.active) {
        const InputValue value = active.input->value;
        if (value == InputValue::keyboard || value == InputValue::fft || value == InputValue::fft_smoothed ||
            value == InputValue::fft_integrated)
            return true;
        if (value == InputValue::channel && active.input->channel >= 0 &&
            active.input->channel < kChannelCount && !channel_is_still(active.input->channel))
            return true;
    }
    // A 2D sampler of another name reads unit 0, iChannel0's.
    for (const OtherSampler& sampler : g_image_inputs.other_samplers)
        if (sampler.type == GL_SAMPLER_2D && !channel_is_still(0)) return true;
    return false;
}

void upload_dialect_inputs(const FrameInputs& in) {
    // With nothing listed the channels are not bound either, since no listed sampler would read
    // them.
    if (g_image_inputs.active.empty() && g_image_inputs.other_samplers.empty()) return;
    int videos[kChannelCount], audios[kChannelCount];
    for (int n = 0; n < kChannelCount; ++n) {
        videos[n] = channel_video(n);
        audios[n] = channel_audio(n);
    }
    upload_inputs(g_image_inputs, in, videos, audios);
    // Sampler uniforms hold only unit numbers, so the textures may be bound after the uniforms are
    // set, as long as it happens before the draw.
    bind_channels(static_cast<double>(in.time_ms) / 1000.0);
}

// glUniform calls write to the program in use, so that must be the one the list was made from.
// Apart from the textures bound for the keyboard and the spectra, this only sets uniforms; binding
// the channel images is left to the caller.
void upload_inputs(const InputList& list, const FrameInputs& in, const int* videos,
                   const int* audios) {
    const auto uniform1f = gl_entry<PFNGLUNIFORM1FPROC>("glUniform1f");
    const auto uniform1i = gl_entry<PFNGLUNIFORM1IPROC>("glUniform1i");
    const auto uniform2f = gl_entry<PFNGLUNIFORM2FPROC>("glUniform2f");
    const auto uniform3f = gl_entry<PFNGLUNIFORM3FPROC>("glUniform3f");
    const auto uniform4f = gl_entry<PFNGLUNIFORM4FPROC>("glUniform4f");
    const auto uniform3fv = gl_entry<PFNGLUNIFORM3FVPROC>("glUniform3fv");
    const auto uniform1fv = gl_entry<PFNGLUNIFORM1FVPROC>("glUniform1fv");
    const float seconds = in.time_ms / 1000.0f;
    for (const ActiveInput& active : list.active) {
        const GLint at = active.location;
        switch (active.input->value) {
            case InputValue::seconds: uniform1f(at, seconds); break;
            case InputValue::delta_seconds: uniform1f(at, in.delta_seconds); break;
            case InputValue::frame: uniform1i(at, in.frame); break;
            case InputValue::frame_rate: uniform1f(at, in.frame_rate); break;
            // The third component is Shadertoy's pixel aspect ratio, 1 for square pixels.
            case InputValue::size3: uniform3f(at, in.width, in.height, 1.0f); break;
            case InputValue::size2: uniform2f(at, in.width, in.height); break;
            case InputValue::pixel_size:
                // A size of zero gives 0 instead of a division by zero; a width of 1280 gives
                // 0.00078125.
                uniform2f(at, in.width > 0 ? 1.0f / in.width : 0.0f, in.height > 0 ? 1.0f / in.height : 0.0f);
                break;
            case InputValue::subframe: uniform1i(at, in.subframe); break;
            case InputValue::shadertoy_mouse:
                uniform4f(at, in.shadertoy_mouse[0], in.shadertoy_mouse[1], in.shadertoy_mouse[2],
                          in.shadertoy_mouse[3]);
                break;
            case InputValue::unit_mouse:
                uniform2f(at, in.width > 0 ? in.cursor[0] / in.width : 0.0f,
                          in.height > 0 ? in.cursor[1] / in.height : 0.0f);
                break;
            case InputValue::pixel_mouse: uniform2f(at, in.cursor[0], in.cursor[1]); break;
            case InputValue::mouse_buttons:
                // The input comes in two types, and GL rejects a call whose component count
                // differs from the uniform's, so the call follows the listed type.
                if (active.input->type == GL_FLOAT_VEC4)
                    uniform4f(at, in.mouse_buttons[0], in.mouse_buttons[1], 0.0f, 0.0f);
                else
                    uniform2f(at, in.mouse_buttons[0], in.mouse_buttons[1]);
                break;
            case InputValue::date:  // Shadertoy counts months from 0
            case InputValue::u_date: {
                const LocalDate now = in.fixed_date ? in.date : local_date();
                // March is sent as 2 for date and as 3 for u_date.
                const int month = active.input->value == InputValue::date ? now.month - 1 : now.month;
                uniform4f(at, static_cast<float>(now.year), static_cast<float>(month),
                          static_cast<float>(now.day), static_cast<float>(now.seconds));
                break;
            }
            case InputValue::sample_rate: uniform1f(at, 44100.0f); break;
            case InputValue::channel_resolution: {
                float sizes[kChannelCount * 3] = {};
                for (int n = 0; n < kChannelCount; ++n) {
                    int w = 0, h = 0, d = 0;
                    channel_size(n, &w, &h, &d);
                    sizes[n * 3] = static_cast<float>(w);
                    sizes[n * 3 + 1] = static_cast<float>(h);
                    // A depth of 0 is sent as 1, so a flat image counts as one layer.
                    sizes[n * 3 + 2] = d > 0 ? static_cast<float>(d) : 1.0f;
                }
                // The count is in vec3 elements, not floats: four elements take the twelve values.
                uniform3fv(at, kChannelCount, sizes);
                break;
            }
            case InputValue::channel_time: {
                // A video's or a sound's is its playback position; every other channel's the
                // shader's time.
                float times[kChannelCount] = {seconds, seconds, seconds, seconds};
                // Divided in double, so the playback position is not rounded once more than the
                // float time_ms already is.
                const double exact = static_cast<double>(in.time_ms) / 1000.0;
                for (int n = 0; n < kChannelCount; ++n) {
                    // Either array may be null, which leaves its channels on the shader's time. A
                    // video is looked at first and wins over a sound on the same channel.
                    if (videos && videos[n] >= 0)
                        times[n] = static_cast<float>(video_channel_time(videos[n], exact));
                    else if (audios && audios[n] >= 0)
                        times[n] = static_cast<float>(audio_channel_time(audios[n], exact));
                }
                uniform1fv(at, kChannelCount, times);
                break;
            }
            // Channel n reads texture unit n, so the sampler's value is the channel number itself.
            case InputValue::channel: uniform1i(at, active.input->channel); break;
            case InputValue::keyboard: {
                const auto active_texture = gl_entry<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
                active_texture(GL_TEXTURE0 + kKeyboardUnit);
                glBindTexture(GL_TEXTURE_2D, keyboard_texture_released());
                // Unit 0 is made active again, so that later binds which choose no unit do not
                // replace the keyboard's texture.
                active_texture(GL_TEXTURE0);
                // A sampler takes the plain unit number, 15, not the GL_TEXTURE0 based name that
                // glActiveTexture takes.
                uniform1i(at, kKeyboardUnit);
                break;
            }
            case InputValue::fft:
            case InputValue::fft_smoothed:
            case InputValue::fft_integrated: {
                const SoundForm form = active.input->value == InputValue::fft ? SoundForm::fft
                                       : active.input->value == InputValue::fft_smoothed
                                           ? SoundForm::fft_smoothed
                                           : SoundForm::fft_integrated;
                // The form's distance from SoundForm::fft picks the unit, with fft itself on 12.
                // The three forms must stay consecutive in the enum, or they leave units 12 to 14
                // and can meet the keyboard's 15.
                const GLint unit = kFirstFftUnit + static_cast<GLint>(form) - static_cast<GLint>(SoundForm::fft);
                const auto active_texture = gl_entry<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
                active_texture(GL_TEXTURE0 + static_cast<GLenum>(unit));
                glBindTexture(GL_TEXTURE_1D,
                              shared_sound_form_texture(form, static_cast<double>(in.time_ms) / 1000.0));
                active_texture(GL_TEXTURE0);
                uniform1i(at, unit);
                break;
            }
        }
    }
    // The unit moves on only for samplers that are not 2D: a cube, a 2D and a 3D sampler in that
    // order get 4, 0 and 5. List order is fixed until the next listing, so each keeps its unit
    // from frame to frame.
    GLint unit = kFirstEmptyUnit;
    for (const OtherSampler& sampler : list.other_samplers)
        uniform1i(sampler.location, sampler.type == GL_SAMPLER_2D ? 0 : unit++);
}
