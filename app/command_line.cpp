// Command-line parsing: long options, each at most once (but --set), no stray operands.
#include "app/command_line.h"

#include "app/frame_names.h"
#include "platform/standard_streams.h"
#include "source/isf.h"
#include "source/source_files.h"
#include "source/uniform_contract.h"
#include "source/uniform_values.h"

#include <cerrno>
#include <cfloat>  // Required for: FLT_MAX
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

// Plain text that the parser does not read: ranges, defaults and mode rules named here are
// repeated by hand in the checks of parse_command_line (for example 16 to 16384 for --tile-size,
// or the four values of --scale). A change to one of those checks needs the matching line changed
// here, and the error message beside the check too.
const char* const kUsage =
    "usage: orvalis [--watch] [--preset NAME] [--set NAME=VALUE]... [-I DIR]...\n"
    "               [--scale S] [--tiles WHEN] [--held-samples N]\n"
    "               [--channel N=FILE]... [FILE]\n"
    "       orvalis --check [-I DIR]... [--channel N=FILE]... [FILE]\n"
    "       orvalis --render OUT.png [--time MS] [--fps F] [--size WIDTHxHEIGHT]\n"
    "               [--samples N] [--tile-size N] [--preset NAME] [--set NAME=VALUE]...\n"
    "               [--date DATE] [-I DIR]... [--channel N=FILE]... [FILE]\n"
    "       orvalis --render OUT-%04d.png|- --frames N [--fps F] [--first-frame K] [--time MS]\n"
    "               [--size WIDTHxHEIGHT] [--samples N] [--preset NAME] [--set NAME=VALUE]...\n"
    "               [--date DATE] [-I DIR]... [--channel N=FILE]... [--audio OUT.wav] [FILE]\n"
    "       orvalis --render --audio OUT.wav --duration S [--time MS] [-I DIR]...\n"
    "               [--channel N=FILE]... [FILE]\n"
    "       orvalis --help | --version\n"
    "\n"
    "Opens the shader workbench on FILE, by default shader.fs in the working directory (a\n"
    "FILE that starts with a dash goes after --). FILE may be a shader of several passes:\n"
    "Shadertoy's JSON export (Common, Buffer A-D, Image, Sound), a file whose #iChannelN\n"
    "lines name pass files or \"self\" (VS Code's Shadertoy extension), one with glslViewer's\n"
    "#ifdef BUFFER_0 sections, or an ISF source with PASSES; #include \"FILE\" is read\n"
    "beside the including file. A FILE that defines Shadertoy's mainSound has a sound too.\n"
    "  -I DIR      also look for #include files in DIR (in every mode; repeatable)\n"
    "  --watch     also rebuild the shader whenever FILE is saved\n"
    "  --scale     draw the window's image at S times its pixels (1/4, 1/2, 1 or 2), shown\n"
    "              filtered to the window, for a shader that reads its size (iResolution\n"
    "              and the like; the workbench's own resolution is fixed, so its shaders\n"
    "              are drawn at the window's pixels); the panel's scale sets it too\n"
    "  --tiles     when the window's image is drawn in tiles of rows over several frames,\n"
    "              the last whole image shown meanwhile: heavy (the default: a shader\n"
    "              too slow for the panel to wait on), always or never\n"
    "  --held-samples  while time is held (Space), average N samples a pixel (1 to\n"
    "              65536, default 256; 1: none), the image refined until then\n"
    "  --check     build FILE without a window and print its errors and\n"
    "              warnings as FILE:LINE:COLUMN: lines; exit 0 when it builds, 1 when not\n"
    "              (--check and --render: 2 when FILE cannot be read, 3 when there is\n"
    "              no OpenGL context)\n"
    "  --render    render one frame of FILE without a window into the PNG file OUT.png:\n"
    "              t is MS (default 0), the size 1280x720 unless given, and resolution that\n"
    "              size (so the image is scaled, not cut); the other uniforms at the\n"
    "              workbench's defaults unless set (--set beat=4, --set camera_pos=0.1,0,0.2,\n"
    "              and the shader's own uniforms: --set gain=0.5, --set flag=true,\n"
    "              --set 'weights[2]=0.5' for an array's element; non-square matrices\n"
    "              and doubles have none); components are separated by commas only.\n"
    "              Passes that keep state (feedback) run from t = 0 at --fps F (default 60),\n"
    "              so the image is the one the window shows at MS\n"
    "  --samples   with --render, average N samples a pixel (1 to 1024, default 1), each\n"
    "              at another point of the pixel: images without jagged edges\n"
    "  --tile-size with --render OUT.png, draw the image in parts of at most N pixels a side\n"
    "              (16 to 16384), so that no draw of a heavy shader takes too long; sizes\n"
    "              over 16384 (up to 65536 a side) are drawn in parts always, and written\n"
    "              band by band, with a progress line on a terminal\n"
    "  --set       in the window too: the uniform's starting value (not resolution)\n"
    "  --preset    start from the named preset: one saved in FILE.values (the window's\n"
    "              Save preset) or a #preset block of FILE; --set goes over it\n"
    "  --frames    render frames K to K+N-1 in one process, frame i at t = MS + i*1000/F\n"
    "              (--fps F, default 60; --first-frame K, default 0) into the PNG files\n"
    "              OUT-%04d.png names (the frame number in place), or with OUT - as a stream\n"
    "              of binary PPM images on stdout: orvalis --render - --frames 600 |\n"
    "              ffmpeg -framerate 60 -i - clip.mp4. On a terminal a progress line shows;\n"
    "              Ctrl+C ends after the frames in hand (status 130). Passes that keep\n"
    "              state run frames 0 to K-1 first, unwritten, so a part is as in a whole run\n"
    "  --audio     with --render, also write the sound of the rendered span (from the first\n"
    "              frame's time to the end of the last's) as a 16-bit 44.1 kHz stereo WAV:\n"
    "              the sound shader's (mainSound; silent after 180 s) and the sound\n"
    "              channels' music, added. Written before the frames, so with OUT - :\n"
    "              orvalis --render - --frames 600 --audio a.wav | ffmpeg -framerate 60\n"
    "              -i - -i a.wav -c:a aac -shortest clip.mp4 gives a video with its sound\n"
    "  --duration  with --render --audio and no OUT: the sound alone, S seconds from MS\n"
    "  --date      the date the date inputs (Shadertoy's iDate, u_date) read at t = 0 in a\n"
    "              render, YYYY-MM-DD[THH:MM[:SS[.FFF]]] or now (default 2000-01-01T00:00);\n"
    "              they follow each frame's time from it, so every run of a frame is the same\n"
    "  --channel   give Shadertoy's iChannelN (N 0 to 3) the file: a PNG, JPEG or HDR picture,\n"
    "              a volume of Shadertoy's (.bin, read by a sampler3D), a video (the\n"
    "              frame at the shader's time, looping; iChannelTime[N] its position), or\n"
    "              a sound (WAV, FLAC, Ogg, MP3: Shadertoy's 512 x 2 spectrum and waveform\n"
    "              at the shader's time, looping; the window plays it);\n"
    "              keyboard gives it the keyboard (none pressed in a render); cube:FILE a\n"
    "              cube map (six faces NAME_1 to NAME_5 beside FILE, NAME_{}, or a cross or\n"
    "              strip); webcam the system's camera, webcam:DEVICE one camera (in the\n"
    "              window; black in a render); mic the default recording device's sound\n"
    "              texture (in the window; silent in a render); in every mode. The first\n"
    "              sound given is what Bonzomatic's texFFT and ISF's audio inputs hear,\n"
    "              exactly at the shader's time (else the microphone)\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "In the window: R rebuilds, Space holds time (Left/Right step a frame, with Shift a second),\n"
    "F12 saves the image as shot-NNNN.png and prints the --render line that makes it again.\n"
    "While the shader reads the keyboard, keys go to it and these answer with Ctrl held.\n";

#ifndef ORVALIS_COMMIT
// The macro has to be a string literal, not a bare word: kVersionText measures it with sizeof and
// joins it to the literals on either side.
#define ORVALIS_COMMIT ""
#endif
// The version, and the commit it was built from when it was built from a git checkout.
const char* const kVersionText =
    sizeof ORVALIS_COMMIT > 1 ? "orvalis " ORVALIS_VERSION " (commit " ORVALIS_COMMIT ")\n"
                              : "orvalis " ORVALIS_VERSION "\n";

// The message comes without program name or final newline, as both are added here. It goes through
// %s, so a percent sign in a user's word (OUT-%04d.png, say) is printed and not taken as a format.
void print_usage_error(const std::string& error) {
    print_text(stderr, "orvalis: %s\nTry 'orvalis --help'.\n", error.c_str());
}

// Splits text at commas.
static std::vector<std::string> split_commas(const std::string& text) {
    // Starting with one empty part makes the result always one longer than the number of commas:
    // "0.1,0,0.2" gives three parts, "1,,2" gives three with an empty middle one, and empty text
    // gives one empty part. Keeping empty parts lets apply_set's count check see a value that was
    // left out.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ',') parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

// Applies "NAME=VALUE" to the line's params (or its resolution); returns what is wrong, or
// "" when it applied.
static std::string apply_set(const std::string& assignment, CommandLine& line) {
    // Checks run in order from the name to the value, and a non-empty result makes
    // parse_command_line drop the whole line. A half-applied assignment therefore never gets out,
    // and the code below may store before its last check.
    ShaderParams& params = line.params;
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) return "--set needs NAME=VALUE, not " + assignment;
    const std::string name = assignment.substr(0, equals);
    // Null means the name is not in the contract's table. It is no error yet, because the parser
    // does not know which uniforms the shader declares; the pair is passed on as text.
    const UniformEntry* entry = find_uniform(name.c_str());
    if (!entry) {
        // One of the shader's own: known once it is built.
        if (name.empty()) return "--set needs NAME=VALUE, not " + assignment;
        // Appended without looking for an earlier pair of the same name, so repeated --set values
        // keep their order on the command line.
        line.uniform_sets.emplace_back(name, assignment.substr(equals + 1));
        return "";
    }
    // Time has its own option with its own range, so a second way to set it is refused before the
    // value is even split.
    if (entry->source == UniformSource::time) return "--set: give t with --time MS";
    const std::vector<std::string> parts = split_commas(assignment.substr(equals + 1));
    if (entry->source == UniformSource::resolution) {
        // The image's size unless given: the window's stays 1280 x 720 when it is resized.
        double values[2] = {0, 0};
        // The count is tested first, so parts[1] is read only when it exists. The FLT_MAX bound is
        // needed because the values are stored as float just below.
        if (parts.size() != 2 || !parse_decimal(parts[0], &values[0]) ||
            !parse_decimal(parts[1], &values[1]) || values[0] <= 0 || values[1] <= 0 ||
            values[0] > FLT_MAX || values[1] > FLT_MAX)
            return "--set: resolution takes 2 numbers above 0, separated by commas";
        // A non-zero first component is also how parse_command_line later knows that resolution
        // was set, which it refuses outside --render.
        line.resolution[0] = static_cast<float>(values[0]);
        line.resolution[1] = static_cast<float>(values[1]);
        return "";
    }
    // This check also protects the arrays below: from here on the number of parts equals the
    // entry's components, so the loops over parts and over components cover the same elements.
    if (static_cast<int>(parts.size()) != entry->components)
        return "--set: " + name + " takes " + std::to_string(entry->components) +
               (entry->components == 1 ? " number" : " numbers, separated by commas");
    // Room for three components, the most this path can take. A table entry with four would need a
    // larger array here, since the loop below writes one element for each part.
    double values[3] = {0, 0, 0};
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!parse_decimal(parts[i], &values[i]))
            return "--set: '" + parts[i] + "' is not a number";
    }
    // An input a source's host format declares under this name (an ISF INPUT) is the shader's
    // own: it takes the value too, once the shader is built.
    line.uniform_sets.emplace_back(name, assignment.substr(equals + 1));
    // The entry hands back the address of its own member inside params, untyped; entry->type
    // decides below whether it is written as int32_t or as float.
    void* field = entry->field(params);
    // Whole number and range are both tested before the cast, because converting a double outside
    // the int32_t range is undefined in C++. So 4 and 4.0 are stored as 4, while 4.5 and
    // 3000000000 are refused.
    if (entry->type == GL_INT) {
        if (values[0] != std::floor(values[0]) || values[0] < -2147483648.0 ||
            values[0] > 2147483647.0)
            return "--set: " + name + " takes a whole number, not " + parts[0];
        *static_cast<int32_t*>(field) = static_cast<int32_t>(values[0]);
    } else {
        // A finite number past the float range would become infinity in the shader.
        for (size_t i = 0; i < parts.size(); ++i)
            if (std::fabs(values[i]) > FLT_MAX)
                return "--set: '" + parts[i] + "' is too large for a float";
        // Runs only after every component has passed the float range check, so a vector is written
        // whole or not at all.
        for (int i = 0; i < entry->components; ++i)
            static_cast<float*>(field)[i] = static_cast<float>(values[i]);
    }
    return "";
}

// The names among those --set gives that are the nine's and that the shader file's host format
// declares as its own inputs (an ISF INPUT named "r"). The file is read only when a --set
// names one of the nine; one that cannot be read declares none.
static std::set<std::string> host_inputs_named_like_the_nine(const std::vector<std::string>& sets,
                                                             const std::string& shader_file) {
    // Answers which --set names mean the shader's input and not the workbench's uniform.
    // parse_command_line sends those straight to uniform_sets, past apply_set's checks on type and
    // component count, which would measure the value against the wrong declaration.
    std::set<std::string> names;
    bool any = false;
    // For an assignment without "=", find gives npos and substr then yields the whole text. That
    // is harmless here, as apply_set reports the missing "=" later.
    for (const std::string& assignment : sets)
        any = any || find_uniform(assignment.substr(0, assignment.find('=')).c_str()) != nullptr;
    std::string text, error;
    // The order of the tests matters: without a name of the nine the file is not opened, and
    // is_isf sees text only after a successful read. A read failure is not reported from here.
    if (!any || !read_text_file(shader_file, &text, &error) || !is_isf(text)) return names;
    for (const IsfInput& input : read_isf_header(text).inputs)
        if (find_uniform(input.name.c_str())) names.insert(input.name);
    return names;
}

// The whole of text as a whole number from low to high; false when it is not one.
static bool parse_whole(const std::string& text, double low, double high, long long* value) {
    // On failure *value is left untouched, so the caller's default stands. The range test comes
    // before the cast to long long, and the bounds are doubles, which hold the limits used in this
    // file (up to 1e9) exactly.
    double number = 0;
    if (!parse_decimal(text, &number) || number != std::floor(number) || number < low ||
        number > high)
        return false;
    *value = static_cast<long long>(number);
    return true;
}

// Reads "WIDTHxHEIGHT", each 1 to 65536 (a sequence's are checked to 16384 afterwards).
static bool parse_size(const std::string& text, int* width, int* height) {
    // Splits at the first "x": "1280x720" gives "1280" and "720". Both outputs are written only
    // once both numbers have passed.
    const size_t x = text.find('x');
    double w = 0, h = 0;
    if (x == std::string::npos || !parse_decimal(text.substr(0, x), &w) ||
        !parse_decimal(text.substr(x + 1), &h))
        return false;
    if (w != std::floor(w) || h != std::floor(h) || w < 1 || h < 1 || w > 65536 || h > 65536)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// Reads "YYYY-MM-DD[THH:MM[:SS[.FFF]]]" (a space may stand for the T), or "now".
static bool parse_date(const std::string& text, LocalDate* date) {
    // The clock is read once, while parsing, so a render given "now" keeps this one starting date
    // however long it runs.
    if (text == "now") {
        *date = local_date();
        return true;
    }
    // The %n directive stores how many characters were matched and does not count towards sscanf's
    // result. Asking for exactly 10 enforces the full width, which %2d alone does not: "2026-1-5"
    // matches all three fields but consumes 8 characters, and is refused.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, consumed = 0;
    if (sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &consumed) != 3 ||
        consumed != 10 || text.size() < 10)
        return false;
    double second = 0;
    // For "2026-12-16T21:30:05.25" the clock part is "21:30:05.25": its first five characters are
    // hour and minute, index 5 is the colon, and the seconds start at index 6. A bare "T" at the
    // end leaves an empty clock, from which sscanf reads nothing, so it is refused.
    if (text.size() > 10) {
        if (text[10] != 'T' && text[10] != ' ') return false;
        const std::string clock = text.substr(11);
        int used = 0;
        if (sscanf(clock.c_str(), "%2d:%2d%n", &hour, &minute, &used) != 2 || used != 5) return false;
        if (clock.size() > 5) {
            // Seconds go through parse_decimal to allow a fraction; a leading sign is turned away
            // here, as the format has none.
            if (clock[5] != ':' || !parse_decimal(clock.substr(6), &second) || clock[6] == '-' ||
                clock[6] == '+')
                return false;
        }
    }
    static const int kDaysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month's range has to be tested before kDaysIn[month - 1] is read, or month 0 or 13 would
    // index outside the table. Negative hours and minutes need their own test because %2d accepts
    // a sign: "-1:30" fills its five characters. A valid 21:30:00 ends up as 77400 seconds into
    // the day.
    if (year < 1 || month < 1 || month > 12 || day < 1 ||
        day > (month == 2 && !leap ? 28 : kDaysIn[month - 1]) || hour > 23 || minute > 59 ||
        hour < 0 || minute < 0 || second < 0 || second >= 60)
        return false;
    *date = LocalDate{year, month, day, hour * 3600.0 + minute * 60.0 + second};
    return true;
}

// Builds a fresh CommandLine, so nothing parsed before the error is passed on: the caller gets
// only the mode and the message.
static CommandLine usage_error(const std::string& error) {
    CommandLine line;
    line.mode = RunMode::usage_error;
    line.error = error;
    return line;
}

// The options that take a value, which may also come as "--name=value".
static bool takes_value(const std::string& name) {
    // Every option whose value may follow an equals sign has to be listed here as well as handled
    // in parse_command_line; otherwise "--name=value" is answered with "takes no value". --check
    // is in the list although its FILE is an ordinary operand: "--check=a.fs" becomes "--check"
    // and "a.fs", and the second word is then read as the FILE.
    for (const char* option : {"--render", "--time", "--size", "--set", "--channel", "--frames",
                               "--fps", "--first-frame", "--check", "--date", "--preset", "--audio",
                               "--duration", "--samples", "--tile-size", "--scale", "--held-samples", "--tiles"})
        if (name == option) return true;
    return false;
}

// What an option given an empty value is told.
static std::string needs_value(const std::string& name) {
    // Serves both "--name=" and "--check" followed by an empty word, so the two spellings get the
    // same message.
    if (name == "--render") return "--render needs OUT.png";
    if (name == "--check") return "--check needs a FILE name";
    if (name == "--audio") return "--audio needs OUT.wav";
    return name + " needs a value";
}

// Works in three stages: "--name=value" words are split, the words are read from left to right,
// then rules between options are checked, since those depend on the whole line. The first error,
// or --help when the reading reaches it, returns at once. Problems are returned as a CommandLine
// in usage_error mode; nothing is printed here.
CommandLine parse_command_line(const std::vector<std::string>& given) {
    CommandLine line;
    // "--name=value" becomes "--name" "value" (up to "--", after which words are operands).
    std::vector<std::string> args;
    for (size_t i = 0; i < given.size(); ++i) {
        const std::string& arg = given[i];
        const size_t equals = arg.find('=');
        // From "--" on, words are copied as they are, the "--" included, so that the second loop
        // sees it and a FILE named "--a=b.fs" is not split.
        if (arg == "--") {
            args.insert(args.end(), given.begin() + static_cast<long>(i), given.end());
            break;
        }
        // Only words with two leading dashes are split, so a FILE such as "a=b.fs" or a folder in
        // "-Ix=y" keeps its equals sign.
        if (arg.compare(0, 2, "--") != 0 || equals == std::string::npos) {
            args.push_back(arg);
            continue;
        }
        // The split is at the first equals sign only: "--set=gain=0.5" becomes "--set" and
        // "gain=0.5", which still holds the pair apply_set needs.
        const std::string name = arg.substr(0, equals);
        if (!takes_value(name)) return usage_error(name + " takes no value");
        if (equals + 1 == arg.size()) return usage_error(needs_value(name));
        args.push_back(name);
        args.push_back(arg.substr(equals + 1));
    }
    bool options_ended = false;  // after "--" every word is an operand: the shader FILE
    bool file_given = false;
    // The seen_ flags are needed because a value equal to its default would not show that the
    // option was given. The three _options flags gather options that share a mode, so that one
    // check after the loop covers each group.
    bool version = false, seen_time = false, seen_size = false, render_options = false;
    bool seen_date = false, seen_set = false;
    std::vector<std::string> sets;  // the --set values, in order
    bool seen_frames = false, seen_fps = false, seen_first = false, frame_options = false;
    bool seen_duration = false, seen_samples = false, seen_tile = false;
    bool seen_scale = false, seen_held = false, seen_tiles = false, window_options = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Guards each read of args[i + 1]. A branch that takes the value moves i on with ++i, so
        // the loop does not meet the value again as a word of its own.
        const bool has_value = i + 1 < args.size();
        if (!options_ended && arg == "--") {
            options_ended = true;
        } else if (options_ended || (!arg.empty() && arg[0] != '-')) {
            // The shader FILE, in every mode (after "--" also one that starts with a dash).
            if (file_given) return usage_error("unexpected argument " + arg);
            line.shader_file = arg;
            file_given = true;
        } else if (arg.empty()) {
            return usage_error("an empty argument names no FILE");
        } else if (arg == "--help" || arg == "-h") {
            line.mode = RunMode::help;  // help wins over everything else on the line
            return line;
        } else if (arg == "--version") {
            // Only noted, not returned, so the rest of the line is still checked and an error
            // after --version is reported.
            version = true;
        } else if (arg == "--watch" || arg == "--check" || arg == "--render") {
            // Repetition is tested before the conflict below, because a second --render would also
            // fail the "only one of" test and get the less fitting message.
            const bool again = (arg == "--watch" && line.watch) ||
                               (arg == "--check" && line.mode == RunMode::check) ||
                               (arg == "--render" && line.mode == RunMode::render);
            if (again) return usage_error(arg + " given twice");
            if (line.watch || line.mode != RunMode::workbench)
                return usage_error(arg + ": only one of --watch, --check and --render");
            if (arg == "--watch") {
                line.watch = true;
            } else if (arg == "--check") {
                line.mode = RunMode::check;
                // The next word is looked at but not taken: the following round reads it as the
                // FILE. Only an empty one is caught here, to get the message about --check and not
                // the general one.
                if (has_value && args[i + 1].empty()) return usage_error(needs_value(arg));
            } else {
                line.mode = RunMode::render;
                // Without OUT (an option next, or nothing): the sound alone, which --audio
                // and --duration must then give.
                if (has_value && args[i + 1].empty()) return usage_error("--render needs OUT.png");
                // A following word that starts with a dash is the next option and stays in place,
                // except "-" alone, which names stdout. So "--render --audio a.wav" leaves
                // render_path empty, and the checks after the loop then ask for --audio and
                // --duration.
                if (has_value && (args[i + 1][0] != '-' || args[i + 1] == "-"))
                    line.render_path = args[++i];
            }
        } else if (arg == "-I" || (arg.compare(0, 2, "-I") == 0 && arg.size() > 2)) {
            // A folder "#include" looks in: "-I DIR" or "-IDIR", as compilers take it.
            if (arg.size() == 2 && (!has_value || args[i + 1].empty()))
                return usage_error("-I needs a folder");
            // Each folder is added at the end, so the list keeps the order of the command line.
            // The attached form takes everything after the two letters; the separate form uses up
            // the next word.
            line.include_dirs.push_back(arg.size() > 2 ? arg.substr(2) : args[++i]);
        } else if (arg == "--channel") {
            if (!has_value) return usage_error("--channel needs N=FILE");
            const std::string& value = args[++i];
            // At least three characters means the FILE part is never empty, which lets an empty
            // channel entry stand for "not given" in the test for repeats. The digit check keeps
            // the index within 0 to 3: "2=tex.png" puts "tex.png" into channels[2].
            if (value.size() < 3 || value[0] < '0' || value[0] > '3' || value[1] != '=')
                return usage_error("--channel: '" + value + "' is not N=FILE with N 0 to 3");
            std::string& channel = line.channels[value[0] - '0'];
            if (!channel.empty()) return usage_error("--channel " + value.substr(0, 1) + " given twice");
            channel = value.substr(2);
        } else if (arg == "--frames" || arg == "--fps" || arg == "--first-frame") {
            if (!has_value) return usage_error(arg + " needs a value");
            const std::string& value = args[++i];
            frame_options = true;
            const bool again = (arg == "--frames" && seen_frames) || (arg == "--fps" && seen_fps) ||
                               (arg == "--first-frame" && seen_first);
            if (again) return usage_error(arg + " given twice");
            if (arg == "--frames") {
                // --frames makes a sequence even with a count of 1, so OUT is then checked as a
                // frame pattern and the sequence's size limit applies.
                seen_frames = line.sequence = true;
                // The 1e9 cap here and on --first-frame keeps first_frame + frames - 1, computed
                // after the loop, far inside the range of long long.
                if (!parse_whole(value, 1, 1e9, &line.frames))
                    return usage_error("--frames: '" + value + "' is not a number of frames (1 or more)");
            } else if (arg == "--fps") {
                seen_fps = true;
                if (!parse_decimal(value, &line.fps) || line.fps <= 0 || line.fps > 1000)
                    return usage_error("--fps: '" + value + "' is not a frame rate (above 0, up to 1000)");
            } else {
                seen_first = true;
                if (!parse_whole(value, 0, 1e9, &line.first_frame))
                    return usage_error("--first-frame: '" + value + "' is not a frame number (0 or more)");
            }
        } else if (arg == "--samples" || arg == "--tile-size") {
            if (!has_value) return usage_error(arg + " needs a value");
            const std::string& value = args[++i];
            const bool samples = arg == "--samples";
            // One branch serves two options, and each conditional picks the flag or field of the
            // one in hand. Both set render_options, which ties them to --render after the loop.
            if (samples ? seen_samples : seen_tile) return usage_error(arg + " given twice");
            (samples ? seen_samples : seen_tile) = render_options = true;
            long long number = 0;
            if (samples && !parse_whole(value, 1, kMostRenderSamples, &number))
                return usage_error("--samples: '" + value + "' is not a number of samples (1 to 1024)");
            if (!samples && !parse_whole(value, 16, 16384, &number))
                return usage_error("--tile-size: '" + value + "' is not a number of pixels (16 to 16384)");
            (samples ? line.samples : line.tile_side) = static_cast<int>(number);
        } else if (arg == "--scale") {
            if (!has_value) return usage_error("--scale needs a value");
            if (seen_scale) return usage_error("--scale given twice");
            seen_scale = window_options = true;
            const std::string& value = args[++i];
            double scale = 0.0;
            // The fractions are matched as text; anything else has to parse as a number. A failed
            // parse is set back to 0, which none of the four accepted values equals, so one test
            // below refuses both kinds of mistake. Exact comparison works because 0.25, 0.5, 1 and
            // 2 are all exact in binary.
            if (value == "1/4") scale = 0.25;
            else if (value == "1/2") scale = 0.5;
            else if (!parse_decimal(value, &scale)) scale = 0.0;
            if (scale != 0.25 && scale != 0.5 && scale != 1.0 && scale != 2.0)
                return usage_error("--scale: '" + value + "' is not one of 1/4, 1/2, 1 and 2");
            line.scale = static_cast<float>(scale);
        } else if (arg == "--held-samples") {
            if (!has_value) return usage_error("--held-samples needs a value");
            if (seen_held) return usage_error("--held-samples given twice");
            seen_held = window_options = true;
            const std::string& value = args[++i];
            long long number = 0;
            if (!parse_whole(value, 1, 65536, &number))
                return usage_error("--held-samples: '" + value + "' is not a number of samples (1 to 65536)");
            line.held_samples = static_cast<int>(number);
        } else if (arg == "--tiles") {
            if (!has_value) return usage_error("--tiles needs a value");
            if (seen_tiles) return usage_error("--tiles given twice");
            seen_tiles = window_options = true;
            const std::string& value = args[++i];
            if (value != "heavy" && value != "always" && value != "never")
                return usage_error("--tiles: '" + value + "' is not one of heavy, always and never");
            // The numbers are a code shared with run_workbench, which turns 1 into
            // BandsWhen::always, 2 into BandsWhen::never and anything else into BandsWhen::heavy.
            // Both places have to change together.
            line.tiles = value == "always" ? 1 : value == "never" ? 2 : 0;
        } else if (arg == "--audio") {
            // Unlike --render, a lone dash is refused here, so the sound goes to a named file. The
            // path is never empty after this, which is why an empty audio_path can mean "not
            // given" in the test for repeats.
            if (!has_value || args[i + 1].empty() || args[i + 1][0] == '-')
                return usage_error("--audio needs OUT.wav");
            if (!line.audio_path.empty()) return usage_error("--audio given twice");
            line.audio_path = args[++i];
        } else if (arg == "--duration") {
            if (!has_value) return usage_error("--duration needs a value");
            if (seen_duration) return usage_error("--duration given twice");
            seen_duration = true;
            const std::string& value = args[++i];
            if (!parse_decimal(value, &line.duration_seconds) || line.duration_seconds <= 0 ||
                line.duration_seconds > 86400)
                return usage_error("--duration: '" + value + "' is not a number of seconds (above 0, up to 86400)");
        } else if (arg == "--date") {
            if (!has_value) return usage_error("--date needs a value");
            if (seen_date) return usage_error("--date given twice");
            seen_date = render_options = true;
            const std::string& value = args[++i];
            if (!parse_date(value, &line.date_start))
                return usage_error("--date: '" + value +
                                   "' is not a date such as 2026-12-16T21:30:00, or now");
        } else if (arg == "--preset") {
            if (!has_value) return usage_error("--preset needs a NAME");
            if (!line.preset.empty()) return usage_error("--preset given twice");
            line.preset = args[++i];
            // Refusing an empty name keeps an empty preset meaning "none asked for", which both
            // the test for repeats and the mode check after the loop rely on.
            if (line.preset.empty()) return usage_error("--preset needs a NAME");
        } else if (arg == "--time" || arg == "--size" || arg == "--set") {
            if (!has_value) return usage_error(arg + " needs a value");
            const std::string& value = args[++i];
            // --set stays out of render_options because the window takes it as well; its own check
            // after the loop refuses it only with --check.
            if (arg == "--set") seen_set = true;
            else render_options = true;
            if (arg == "--time") {
                if (seen_time) return usage_error("--time given twice");
                seen_time = true;
                // The same upper limit is applied after the loop to the time of the last frame,
                // which can pass it even when the starting time does not.
                if (!parse_decimal(value, &line.time_ms) || line.time_ms < 0 ||
                    line.time_ms > 4294967295.0)
                    return usage_error("--time: '" + value + "' is not a number of milliseconds");
            } else if (arg == "--size") {
                if (seen_size) return usage_error("--size given twice");
                seen_size = true;
                if (!parse_size(value, &line.width, &line.height))
                    return usage_error("--size: '" + value + "' is not WIDTHxHEIGHT (1 to 65536)");
            } else {
                sets.push_back(value);  // read once the shader file is known
            }
        } else if (arg[0] == '-' && arg.size() > 1) {
            // A word that starts with a dash and matched no branch above. The lone "-" is left to
            // the last branch: it has a meaning only directly after --render, or as a FILE after
            // "--".
            return usage_error("unknown option " + arg);
        } else {
            return usage_error("unexpected argument " + arg);
        }
    }
    // Has to wait for the end of the loop, since FILE may come after the --set options that depend
    // on it.
    const std::set<std::string> inputs = host_inputs_named_like_the_nine(sets, line.shader_file);
    for (const std::string& assignment : sets) {
        const size_t equals = assignment.find('=');
        const std::string name = assignment.substr(0, equals);
        // An assignment without an equals sign goes on to apply_set, which words the error;
        // substr(equals + 1) is thus reached only with a real position.
        if (equals != std::string::npos && inputs.count(name)) {
            // The shader's own input under one of the nine's names: set once it is built.
            line.uniform_sets.emplace_back(name, assignment.substr(equals + 1));
            continue;
        }
        const std::string wrong = apply_set(assignment, line);
        if (!wrong.empty()) return usage_error(wrong);
    }
    // The message follows what was given: "--samples 4" alone gets the one about samples and
    // tiles, but together with --time the one about --time, --size and --date.
    if (render_options && line.mode != RunMode::render)
        return usage_error((seen_samples || seen_tile) && !seen_time && !seen_size && !seen_date
                               ? "--samples and --tile-size go with --render"
                               : "--time, --size and --date go with --render");
    if (window_options && line.mode != RunMode::workbench)
        return usage_error("--scale, --tiles and --held-samples go with the window");
    if ((seen_set || !line.preset.empty()) && line.mode == RunMode::check)
        return usage_error("--set and --preset go with --render or the window");
    // Tested apart from the other --set values, which the window accepts as starting values; the
    // window's resolution is not the user's to set.
    if (line.resolution[0] != 0 && line.mode != RunMode::render)
        return usage_error("--set resolution goes with --render");
    if (frame_options && line.mode != RunMode::render)
        return usage_error("--frames, --fps and --first-frame go with --render");
    // A single frame takes --fps too: the rate at which passes that keep state are run to it.
    if (seen_first && !seen_frames && line.render_path != "-")
        return usage_error("--first-frame goes with --frames");
    if ((!line.audio_path.empty() || seen_duration) && line.mode != RunMode::render)
        return usage_error("--audio and --duration go with --render");
    if (seen_duration && line.audio_path.empty()) return usage_error("--duration goes with --audio");
    // An empty render_path here means --render was given no OUT. Such a run needs both --audio and
    // --duration, and nothing that counts frames. In the other branch a duration is refused,
    // because the frames already fix the span of the sound.
    if (line.mode == RunMode::render && line.render_path.empty()) {
        // The sound alone: its span is --duration's, from --time.
        if (line.audio_path.empty()) return usage_error("--render needs OUT.png");
        if (!seen_duration) return usage_error("--render: the sound alone (no OUT.png) needs --duration S");
        if (seen_frames || seen_first)
            return usage_error("--frames and --first-frame go with --render OUT, not the sound alone");
    } else if (seen_duration) {
        return usage_error("--duration goes with --render --audio alone: the sound of images is their frames' span");
    }
    // A local answer is needed because line.sequence is set for "-" only further down, while the
    // checks in between already depend on it.
    const bool sequence = line.sequence || line.render_path == "-";
    if (line.mode == RunMode::render && sequence && seen_tile)
        return usage_error("--tile-size goes with --render OUT.png, not with sequences");
    // parse_size lets through sides up to 65536, which only a single image may use.
    if (line.mode == RunMode::render && sequence && (line.width > 16384 || line.height > 16384))
        return usage_error("--size: a sequence's frames are at most 16384x16384");
    if (line.mode == RunMode::render && line.render_path.empty() && (seen_samples || seen_tile))
        return usage_error("--samples and --tile-size go with --render OUT.png");
    // Compares the two paths as text, so the sound and the images cannot be given the very same
    // name.
    if (!line.audio_path.empty() && line.audio_path == line.render_path)
        return usage_error("--audio: OUT.wav is the images' OUT too");
    if (line.mode == RunMode::render && !line.render_path.empty()) {
        if (line.render_path == "-") line.sequence = true;
        bool numbered = false;
        std::string wrong;
        // Only a sequence's OUT names frames; a single render's is taken as it stands.
        if (line.sequence && line.render_path != "-" &&
            !check_frame_pattern(line.render_path, &numbered, &wrong))
            return usage_error("--render: " + wrong);
        // Without a number in the pattern every frame would get the same file name, so it is
        // required as soon as there is more than one frame. A sequence of one frame may do
        // without.
        if (line.sequence && line.render_path != "-" && line.frames > 1 && !numbered)
            return usage_error("--render: OUT needs a frame number such as %04d for --frames " +
                               std::to_string(line.frames));
        // Frames are counted from first_frame, so the last index is first_frame + frames - 1: with
        // --first-frame 100 and --frames 50 it is 149, not 150.
        const double last = frame_time_ms(line.time_ms, line.first_frame + line.frames - 1, line.fps);
        if (last > 4294967295.0)
            return usage_error("--render: the last frame's time is past 4294967295 ms");
    }
    // Set last, so that --version replaces whichever mode the line asked for, but only when the
    // line had no errors.
    if (version) line.mode = RunMode::version;
    return line;
}
