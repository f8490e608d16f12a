// Loading FFmpeg's libraries by their sonames, once, and looking up the decoder's functions.
#include "media/ffmpeg_library.h"

#include <libavdevice/avdevice.h>

#include <dlfcn.h>

// The libraries in the order they need each other, named with the major versions of the
// headers this is built with (their interfaces change only with those).
#define ORVALIS_SONAME(name, major) "lib" name ".so." ORVALIS_STRING(major)
#define ORVALIS_STRING(value) ORVALIS_STRING_OF(value)
#define ORVALIS_STRING_OF(value) #value
static const char* const kLibraries[] = {
    ORVALIS_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    ORVALIS_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    ORVALIS_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    ORVALIS_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
};

struct Loaded {
    FfmpegFunctions functions;
    bool ok = false;
    std::string error;
};

static Loaded load_libraries() {
    Loaded loaded;
    void* handles[sizeof kLibraries / sizeof kLibraries[0]] = {};
    for (size_t i = 0; i < sizeof kLibraries / sizeof kLibraries[0]; i++) {
        // Kept loaded for the life of the process: decoders may be opened again at any time.
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            const char* why = dlerror();
            loaded.error =
                std::string("video needs FFmpeg's libraries: ") + (why ? why : kLibraries[i]);
            return loaded;
        }
    }
    // Each function from whichever library has it.
    auto find = [&handles](const char* name) -> void* {
        for (void* handle : handles) {
            if (void* symbol = dlsym(handle, name)) return symbol;
        }
        return nullptr;
    };
#define ORVALIS_FFMPEG_LOOKUP(name)                                                     \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(find(#name));          \
    if (!loaded.functions.name) {                                                      \
        loaded.error = "video needs FFmpeg's libraries: they have no " #name;          \
        return loaded;                                                                 \
    }
    ORVALIS_FFMPEG_FUNCTIONS(ORVALIS_FFMPEG_LOOKUP)
#undef ORVALIS_FFMPEG_LOOKUP
    // Failures are reported by the decoder's callers, once, not logged by the libraries.
    loaded.functions.av_log_set_level(AV_LOG_QUIET);
    loaded.ok = true;
    return loaded;
}

const FfmpegFunctions* ffmpeg_functions(std::string* error) {
    static const Loaded loaded = load_libraries();  // once, whichever thread asks first
    if (!loaded.ok) {
        *error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}

struct CameraFormat {
    const AVInputFormat* format = nullptr;
    std::string error;
};

// The device library is loaded only for cameras: it brings many libraries of its own.
static CameraFormat load_camera_format() {
    CameraFormat camera;
    std::string error;
    const FfmpegFunctions* functions = ffmpeg_functions(&error);
    if (!functions) {
        camera.error = error;
        return camera;
    }
    const char* soname = ORVALIS_SONAME("avdevice", LIBAVDEVICE_VERSION_MAJOR);
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    auto register_all =
        handle ? reinterpret_cast<decltype(&::avdevice_register_all)>(dlsym(handle, "avdevice_register_all"))
               : nullptr;
    if (!register_all) {
        const char* why = dlerror();
        camera.error = std::string("cameras need FFmpeg's device library: ") + (why ? why : soname);
        return camera;
    }
    register_all();
    camera.format = functions->av_find_input_format("video4linux2");
    if (!camera.format) camera.error = "FFmpeg's device library reads no Video4Linux camera";
    return camera;
}

const AVInputFormat* ffmpeg_camera_format(std::string* error) {
    static const CameraFormat camera = load_camera_format();  // once, whichever thread asks first
    if (!camera.format) *error = camera.error;
    return camera.format;
}
