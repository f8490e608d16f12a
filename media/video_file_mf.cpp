// Video files and cameras decoded with Windows' Media Foundation: a source reader asked for
// RGB32 frames (its video processing converts whatever the decoder gives), converted here to
// RGBA rows bottom first. A reader that cannot convert (wine's gives decoded frames only in
// the decoder's YUV formats) is asked for NV12 or I420 instead, converted here. The container
// is told by the file's first bytes alone and handed to the source resolver as a MIME type, so
// a file's name never decides what it is read as.
// Times are compared in Media Foundation's 100-nanosecond ticks.
#include "media/video_file.h"

#include "platform/wide_text.h"

// clang-format off
#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mferror.h>
#include <mfreadwrite.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Media Foundation's ticks a second.
const double kTicksPerSecond = 1e7;
// A request further ahead than this seeks instead of decoding every frame in between.
const double kSeekAheadSeconds = 1.0;
// Bytes of the file's start looked at to tell its container.
const size_t kSniffBytes = 64;

// The frames' pixel formats taken from the reader.
enum class FrameFormat { rgb32, nv12, i420 };

// A YUV to RGB conversion in 16.16 fixed point: R = y(Y - offset) + rv V', G = y(Y - offset)
// - gu U' - gv V', B = y(Y - offset) + bu U', with U' and V' centred on 128.
struct YuvMatrix {
    int offset, y, rv, gu, gv, bu;
};

struct VideoFile {
    IMFSourceReader* reader = nullptr;
    IMFMediaSource* camera_source = nullptr;  // a camera's source, shut down at the end
    IMFActivate* camera_activate = nullptr;
    bool camera = false;
    std::atomic<bool> stop_wait{false};
    VideoInfo info;
    // The frames' layout as the reader gives them now (it may change between samples).
    int width = 0, height = 0;
    LONG stride = 0;  // bytes from a row to the one below it; negative for bottom-up buffers
    FrameFormat format = FrameFormat::rgb32;
    YuvMatrix matrix{};
    // The frame shown now, and the one decoded after it (which ends its time on screen).
    IMFSample* current = nullptr;
    IMFSample* next = nullptr;
    // Times in ticks after the first frame's stamp (a file's edit list, when its source does
    // not apply it, may put its first frame later than 0).
    int64_t origin = 0;
    int64_t current_ticks = 0, next_ticks = 0;
    bool ended = false;       // the reader has given its last frame
    std::vector<unsigned char> rgba;  // the current frame converted, bottom row first
    bool rgba_ready = false;
};

template <typename T>
static void release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

static std::string hresult_text(HRESULT result) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string said = length && text ? utf8_text(text) : std::string();
    if (text) LocalFree(text);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' ||
                             said.back() == '.')) {
        said.pop_back();
    }
    char code[16];
    snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return said.empty() ? std::string("error ") + code : said + " (" + code + ")";
}

// COM on the calling thread (decoding runs on threads of its own): S_OK, or why it cannot.
static HRESULT start_com() {
    thread_local bool com_ready = false;
    if (com_ready) return S_OK;
    const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A thread already in a single-threaded apartment has COM too; Media Foundation's objects
    // work from either.
    if (FAILED(result) && result != RPC_E_CHANGED_MODE) return result;
    com_ready = true;
    return S_OK;
}

// Media Foundation's functions, loaded when the first video or camera is opened rather than
// imported: Windows' N editions have no Media Foundation without the Media Feature Pack, and
// the program must start there all the same.
#define ORVALIS_MF_FUNCTIONS(X)                                                                \
    X(L"mfplat.dll", MFStartup) X(L"mfplat.dll", MFCreateFile)                               \
    X(L"mfplat.dll", MFCreateMediaType) X(L"mfplat.dll", MFCreateAttributes)                 \
    X(L"mfplat.dll", MFGetStrideForBitmapInfoHeader)                                         \
    X(L"mfreadwrite.dll", MFCreateSourceReaderFromByteStream)                                \
    X(L"mfreadwrite.dll", MFCreateSourceReaderFromMediaSource) X(L"mf.dll", MFEnumDeviceSources)

struct MfFunctions {
#define ORVALIS_MF_MEMBER(library, name) decltype(&::name) name = nullptr;
    ORVALIS_MF_FUNCTIONS(ORVALIS_MF_MEMBER)
#undef ORVALIS_MF_MEMBER
};
static MfFunctions g_mf;  // set once, before any use, by load_media_foundation

// Loads the libraries and finds the functions; false, with *error, when one is missing.
static bool load_media_foundation(std::string* error) {
#define ORVALIS_MF_LOAD(library, name)                                                       \
    if (HMODULE module = LoadLibraryW(library))                                              \
        g_mf.name = reinterpret_cast<decltype(&::name)>(                                     \
            reinterpret_cast<void*>(GetProcAddress(module, #name)));                         \
    if (!g_mf.name) {                                                                        \
        *error = "video needs Windows' Media Foundation (on N editions, the Media Feature "   \
                 "Pack): no " #name;                                                         \
        return false;                                                                        \
    }
    ORVALIS_MF_FUNCTIONS(ORVALIS_MF_LOAD)
#undef ORVALIS_MF_LOAD
    return true;
}

// COM on the calling thread and Media Foundation once for the process. False, with *error,
// when either cannot start.
static bool start_media_foundation(std::string* error) {
    const HRESULT com = start_com();
    if (FAILED(com)) {
        *error = "cannot start COM: " + hresult_text(com);
        return false;
    }
    static std::once_flag started;
    static bool loaded = false;
    static std::string load_error;
    static HRESULT startup = S_OK;
    std::call_once(started, [] {
        loaded = load_media_foundation(&load_error);
        if (loaded) startup = g_mf.MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET);
    });
    if (!loaded) {
        *error = load_error;
        return false;
    }
    if (FAILED(startup)) {
        *error = "cannot start Media Foundation: " + hresult_text(startup);
        return false;
    }
    return true;
}

// What a file's first bytes say it is: a video container's MIME type, or "" with *error
// saying what it is instead.
static std::string container_type(const unsigned char* b, size_t n, std::string* error) {
    // Literals with their own length: some signatures hold zero bytes.
    auto at = [&](size_t offset, const std::string& text) {
        return n >= offset + text.size() && memcmp(b + offset, text.data(), text.size()) == 0;
    };
    using namespace std::string_literals;
    if (at(4, "ftyp") || at(4, "moov") || at(4, "mdat") || at(4, "wide") || at(4, "free")) {
        return "video/mp4";
    }
    if (at(0, "\x1A\x45\xDF\xA3"s)) {
        // Matroska, or its WebM profile (the document type names which).
        for (size_t i = 0; i + 4 <= n; i++) {
            if (memcmp(b + i, "webm", 4) == 0) return "video/webm";
        }
        return "video/x-matroska";
    }
    if (at(0, "RIFF") && at(8, "AVI ")) return "video/avi";
    if (at(0, "RIFF") && at(8, "WAVE")) return "audio/wav";
    if (at(0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"s)) return "video/x-ms-asf";
    if (at(0, "\x00\x00\x01\xBA"s)) return "video/mpeg";
    if (n >= 189 && b[0] == 0x47 && b[188] == 0x47) return "video/mp2t";
    if (at(0, "\x89PNG"s) || at(0, "\xFF\xD8\xFF"s) || at(0, "BM") || at(0, "II*") ||
        at(0, "MM\x00*"s) || (at(0, "RIFF") && at(8, "WEBP"))) {
        *error = "a still picture, not a video";
        return "";
    }
    *error = "not a video file";
    return "";
}

// Opens path (only when it is a regular file) and reads its first bytes into *start.
static bool read_start(const std::wstring& path, std::vector<unsigned char>* start,
                       std::string* error) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        *error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                     ? "No such file or directory"
                     : hresult_text(HRESULT_FROM_WIN32(code));
        return false;
    }
    BY_HANDLE_FILE_INFORMATION details{};
    const bool regular = GetFileType(file) == FILE_TYPE_DISK &&
                         GetFileInformationByHandle(file, &details) &&
                         !(details.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    bool ok = regular;
    if (!regular) *error = "not a regular file";
    if (ok) {
        // 188 bytes and one more: an MPEG transport stream's second packet starts there.
        start->assign(std::max<size_t>(kSniffBytes, 189), 0);
        DWORD got = 0;
        ok = ReadFile(file, start->data(), static_cast<DWORD>(start->size()), &got, nullptr);
        if (!ok) *error = hresult_text(HRESULT_FROM_WIN32(GetLastError()));
        start->resize(got);
    }
    CloseHandle(file);
    return ok;
}

// The reader's current output layout: the frame size and the stride of its rows.
static bool read_layout(VideoFile* video, std::string* error) {
    IMFMediaType* type = nullptr;
    HRESULT result =
        video->reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &type);
    UINT32 width = 0, height = 0;
    if (SUCCEEDED(result)) result = MFGetAttributeSize(type, MF_MT_FRAME_SIZE, &width, &height);
    if (FAILED(result)) {
        release(type);
        *error = "cannot read the frames' format: " + hresult_text(result);
        return false;
    }
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        release(type);
        *error = "a frame of " + std::to_string(width) + "x" + std::to_string(height) +
                 " pixels: larger than " + std::to_string(kMaxPictureSide) +
                 " pixels a side or empty";
        return false;
    }
    GUID subtype = GUID_NULL;
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    video->format = subtype == MFVideoFormat_NV12   ? FrameFormat::nv12
                    : subtype == MFVideoFormat_RGB32 ? FrameFormat::rgb32
                                                     : FrameFormat::i420;
    UINT32 stride = 0;
    if (SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride))) {
        video->stride = static_cast<LONG>(static_cast<INT32>(stride));
    } else {
        // Not said: the format's own default, top row first.
        LONG computed = 0;
        if (FAILED(g_mf.MFGetStrideForBitmapInfoHeader(subtype.Data1, width, &computed))) {
            computed = static_cast<LONG>(width) * (video->format == FrameFormat::rgb32 ? 4 : 1);
        }
        video->stride = computed;
    }
    // YUV frames: the matrix and range they say (high-definition sizes default to BT.709, as
    // players do), limited range unless said otherwise.
    const UINT32 matrix = MFGetAttributeUINT32(type, MF_MT_YUV_MATRIX,
                                               height >= 720 ? MFVideoTransferMatrix_BT709
                                                             : MFVideoTransferMatrix_BT601);
    const bool full = MFGetAttributeUINT32(type, MF_MT_VIDEO_NOMINAL_RANGE,
                                           MFNominalRange_16_235) == MFNominalRange_0_255;
    const bool bt709 = matrix == MFVideoTransferMatrix_BT709;
    auto fixed = [](double value) { return static_cast<int>(std::lround(value * 65536)); };
    // Kr and Kb of the matrix; the chroma terms follow from them.
    const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
    const double y_scale = full ? 1.0 : 255.0 / 219.0, c_scale = full ? 1.0 : 255.0 / 224.0;
    video->matrix = {full ? 0 : 16,
                     fixed(y_scale),
                     fixed(2 * (1 - kr) * c_scale),
                     fixed(2 * (1 - kb) * kb / kg * c_scale),
                     fixed(2 * (1 - kr) * kr / kg * c_scale),
                     fixed(2 * (1 - kb) * c_scale)};
    release(type);
    video->width = static_cast<int>(width);
    video->height = static_cast<int>(height);
    return true;
}

// Asks the reader for RGB32 frames of its first video stream only.
static bool choose_rgb32(VideoFile* video, std::string* error) {
    video->reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
    HRESULT result =
        video->reader->SetStreamSelection(MF_SOURCE_READER_FIRST_VIDEO_STREAM, TRUE);
    if (FAILED(result)) {
        *error = "holds no video stream";
        return false;
    }
    // A size the container claims is refused before any frame is decoded.
    IMFMediaType* native = nullptr;
    if (SUCCEEDED(video->reader->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0,
                                                    &native))) {
        UINT32 width = 0, height = 0, numerator = 0, denominator = 0;
        if (SUCCEEDED(MFGetAttributeSize(native, MF_MT_FRAME_SIZE, &width, &height)) &&
            (width > kMaxPictureSide || height > kMaxPictureSide)) {
            release(native);
            *error = "larger than " + std::to_string(kMaxPictureSide) + " pixels a side";
            return false;
        }
        if (SUCCEEDED(MFGetAttributeRatio(native, MF_MT_FRAME_RATE, &numerator, &denominator)) &&
            numerator > 0 && denominator > 0) {
            video->info.frame_rate = static_cast<double>(numerator) / denominator;
        }
        release(native);
    }
    // RGB32, else the YUV formats converted here, in that order.
    for (const GUID& subtype : {MFVideoFormat_RGB32, MFVideoFormat_NV12, MFVideoFormat_I420}) {
        IMFMediaType* type = nullptr;
        result = g_mf.MFCreateMediaType(&type);
        if (SUCCEEDED(result)) result = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        if (SUCCEEDED(result)) result = type->SetGUID(MF_MT_SUBTYPE, subtype);
        if (SUCCEEDED(result)) {
            result = video->reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM,
                                                        nullptr, type);
        }
        release(type);
        if (SUCCEEDED(result)) break;
    }
    if (FAILED(result)) {
        *error = "cannot decode its video stream: " + hresult_text(result);
        return false;
    }
    return read_layout(video, error);
}

// Source reader attributes: frames converted to the type asked for.
static IMFAttributes* reader_attributes() {
    IMFAttributes* attributes = nullptr;
    if (FAILED(g_mf.MFCreateAttributes(&attributes, 1))) return nullptr;
    attributes->SetUINT32(MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, TRUE);
    return attributes;
}

void close_video(VideoFile* video) {
    if (!video) return;
    start_com();  // the objects may be released on a thread other than the one that made them
    release(video->current);
    release(video->next);
    release(video->reader);
    if (video->camera_source) video->camera_source->Shutdown();
    release(video->camera_source);
    if (video->camera_activate) video->camera_activate->ShutdownObject();
    release(video->camera_activate);
    delete video;
}

// Reads the reader's next frame: 1 with *sample and *ticks, 0 at the end, -1 (with *error)
// when reading fails.
static int read_next(VideoFile* video, IMFSample** sample, int64_t* ticks, std::string* error) {
    for (;;) {
        if (video->camera && video->stop_wait.load()) {
            *error = "the camera was stopped";
            return -1;
        }
        DWORD flags = 0;
        LONGLONG stamp = 0;
        IMFSample* got = nullptr;
        const HRESULT result = video->reader->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0,
                                                         nullptr, &flags, &stamp, &got);
        if (FAILED(result)) {
            release(got);
            *error = "cannot decode a frame: " + hresult_text(result);
            return -1;
        }
        if (flags & MF_SOURCE_READERF_ERROR) {
            release(got);
            *error = "cannot decode a frame";
            return -1;
        }
        if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) {
            if (!read_layout(video, error)) {
                release(got);
                return -1;
            }
        }
        if (got) {
            *sample = got;
            *ticks = stamp;
            return 1;
        }
        if (flags & MF_SOURCE_READERF_ENDOFSTREAM) return 0;
        // A gap in the stream, or a change of format without a frame: read on.
    }
}

// Takes the decoded next frame as the current one.
static void make_next_current(VideoFile* video) {
    release(video->current);
    video->current = video->next;
    video->next = nullptr;
    video->current_ticks = video->next_ticks;
    video->rgba_ready = false;
}

// Decodes into the next frame when there is none yet: false (with *error) when decoding
// fails; at the end of the stream, video->ended is set.
static bool fill_next(VideoFile* video, std::string* error) {
    if (video->next || video->ended) return true;
    int64_t stamp = 0;
    const int result = read_next(video, &video->next, &stamp, error);
    if (result < 0) return false;
    if (result == 0) video->ended = true;
    video->next_ticks = stamp - video->origin;
    return true;
}

// Moves the reader to the key frame at or before ticks (never before the file's start) and
// forgets the decoded frames.
static bool seek_to(VideoFile* video, int64_t ticks, std::string* error) {
    PROPVARIANT position;
    PropVariantInit(&position);
    position.vt = VT_I8;
    position.hVal.QuadPart = std::max<int64_t>(0, ticks + video->origin);
    const HRESULT result = video->reader->SetCurrentPosition(GUID_NULL, position);
    PropVariantClear(&position);
    if (FAILED(result)) {
        *error = "cannot seek in the file: " + hresult_text(result);
        return false;
    }
    release(video->current);
    release(video->next);
    video->ended = false;
    video->rgba_ready = false;
    return true;
}

// Seeks so that decoding on reaches the frame shown at target. A source may stamp the first
// frame after a seek with the position sought instead of its own time (wine's does), so the
// frame shown at target must be one after it: the position moves back until a second frame
// at or before target follows the first, and at the last to the start of the file.
static bool seek_before(VideoFile* video, int64_t target, std::string* error) {
    int64_t margin = static_cast<int64_t>(
        kTicksPerSecond / (video->info.frame_rate > 0 ? video->info.frame_rate : 10.0));
    for (;;) {
        const int64_t position = target - margin;
        if (position <= 0) {
            return seek_to(video, -video->origin, error) && fill_next(video, error);
        }
        if (!seek_to(video, position, error) || !fill_next(video, error)) return false;
        if (video->next) {
            make_next_current(video);
            if (!fill_next(video, error)) return false;
            if (video->next && video->next_ticks <= target) return true;
        }
        margin *= 4;
    }
}

// Positions the reader on the frame shown at target ticks.
static bool find_frame(VideoFile* video, int64_t target, std::string* error) {
    if (video->current && video->current_ticks <= target &&
        ((video->next && target < video->next_ticks) || (!video->next && video->ended))) {
        return true;
    }
    const bool back = !video->current || target < video->current_ticks;
    const bool far_ahead =
        static_cast<double>(target - video->current_ticks) / kTicksPerSecond > kSeekAheadSeconds;
    if ((back || far_ahead) && !seek_before(video, target, error)) return false;
    for (;;) {
        if (!fill_next(video, error)) return false;
        if (!video->next) break;
        // Before the first frame, the first frame is shown.
        if (!video->current || video->next_ticks <= target) {
            make_next_current(video);
            continue;
        }
        break;
    }
    if (!video->current) {
        *error = "the video has no frame";
        return false;
    }
    return true;
}

static unsigned char clamp_level(int value) {
    return static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Converts a frame laid out from top (the top row of its first plane) with pitch between rows
// to RGBA rows, bottom row first. The chroma planes of NV12 and I420 follow the luma plane
// (NV12: interleaved U and V rows of the same pitch; I420: U then V, each at half the pitch).
static void convert_rows(const VideoFile* video, const BYTE* top, LONG pitch,
                         const BYTE* chroma, unsigned char* rgba) {
    const int width = video->width, height = video->height;
    const size_t row = static_cast<size_t>(width) * 4;
    const YuvMatrix& m = video->matrix;
    const LONG chroma_pitch = video->format == FrameFormat::nv12 ? pitch : pitch / 2;
    const ptrdiff_t v_plane = static_cast<ptrdiff_t>(chroma_pitch) * ((height + 1) / 2);
    for (int y = 0; y < height; y++) {
        // Row y from the bottom is row height - 1 - y from the top.
        const int source_row = height - 1 - y;
        const BYTE* from = top + static_cast<ptrdiff_t>(source_row) * pitch;
        unsigned char* to = rgba + row * static_cast<size_t>(y);
        if (video->format == FrameFormat::rgb32) {
            for (int x = 0; x < width; x++, from += 4, to += 4) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                to[3] = 255;
            }
            continue;
        }
        const BYTE* chroma_row = chroma + static_cast<ptrdiff_t>(source_row / 2) * chroma_pitch;
        for (int x = 0; x < width; x++, to += 4) {
            int u, v;
            if (video->format == FrameFormat::nv12) {
                u = chroma_row[(x / 2) * 2];
                v = chroma_row[(x / 2) * 2 + 1];
            } else {
                u = chroma_row[x / 2];
                v = chroma_row[v_plane + x / 2];
            }
            const int luma = (from[x] - m.offset) * m.y + (1 << 15);
            u -= 128;
            v -= 128;
            to[0] = clamp_level((luma + m.rv * v) >> 16);
            to[1] = clamp_level((luma - m.gu * u - m.gv * v) >> 16);
            to[2] = clamp_level((luma + m.bu * u) >> 16);
            to[3] = 255;
        }
    }
}

// Converts a sample's frame to RGBA rows, bottom row first, into *rgba.
static bool convert_sample(VideoFile* video, IMFSample* sample, std::vector<unsigned char>* rgba,
                           std::string* error) {
    IMFMediaBuffer* buffer = nullptr;
    HRESULT result = sample->ConvertToContiguousBuffer(&buffer);
    if (FAILED(result)) {
        *error = "cannot read a decoded frame: " + hresult_text(result);
        return false;
    }
    const int width = video->width, height = video->height;
    const bool yuv = video->format != FrameFormat::rgb32;
    // A two-dimensional buffer says where its top row is and its pitch; a plain one holds rows
    // as the media type's stride says.
    IMF2DBuffer* planar = nullptr;
    BYTE* top = nullptr;
    LONG pitch = 0;
    BYTE* data = nullptr;
    DWORD length = 0;
    bool locked_2d = false;
    if (SUCCEEDED(buffer->QueryInterface(IID_PPV_ARGS(&planar))) &&
        SUCCEEDED(planar->Lock2D(&top, &pitch))) {
        locked_2d = true;
        DWORD contiguous = 0;
        if (FAILED(planar->GetContiguousLength(&contiguous))) contiguous = 0;
        length = contiguous;
    } else {
        release(planar);
        result = buffer->Lock(&data, nullptr, &length);
        if (FAILED(result)) {
            release(buffer);
            *error = "cannot read a decoded frame: " + hresult_text(result);
            return false;
        }
        pitch = video->stride;
        top = pitch < 0 && !yuv ? data + static_cast<size_t>(-pitch) * (height - 1) : data;
    }
    // The bytes the layout needs, against those the buffer holds.
    const size_t span = static_cast<size_t>(pitch < 0 ? -pitch : pitch);
    const size_t luma_bytes = span * static_cast<size_t>(height);
    const size_t needed = yuv ? luma_bytes + luma_bytes / 2 : luma_bytes;
    const size_t row_bytes = static_cast<size_t>(width) * (yuv ? 1 : 4);
    const bool fits = span >= row_bytes && (yuv ? pitch > 0 : true) &&
                      (length == 0 ? locked_2d : length >= needed);
    if (fits) {
        rgba->resize(static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
        convert_rows(video, top, pitch, top + luma_bytes, rgba->data());
    }
    if (locked_2d) {
        planar->Unlock2D();
        release(planar);
    } else {
        buffer->Unlock();
    }
    release(buffer);
    if (!fits) {
        *error = "a decoded frame is laid out as its format does not say";
        return false;
    }
    return true;
}

static void give_texels(const VideoFile* video, const std::vector<unsigned char>& rgba,
                        Texels* texels) {
    // Copied into the bytes the texels hold already (a stream's buffers are reused).
    texels->bytes.assign(rgba.begin(), rgba.end());
    texels->width = video->width;
    texels->height = video->height;
    texels->depth = 0;
    texels->components = 4;
    texels->floats = false;
}

// Opens the file's source reader, without decoding yet.
static bool open_reader(VideoFile* video, const std::string& path, std::string* error) {
    const std::wstring wide_path = wide_text(path.c_str());
    std::vector<unsigned char> start;
    if (!read_start(wide_path, &start, error)) return false;
    const std::string type = container_type(start.data(), start.size(), error);
    if (type.empty()) return false;

    IMFByteStream* stream = nullptr;
    HRESULT result = g_mf.MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST,
                                  MF_FILEFLAGS_NONE, wide_path.c_str(), &stream);
    if (FAILED(result)) {
        *error = "cannot open the file: " + hresult_text(result);
        return false;
    }
    // The container as its content says, for the source resolver to choose its reader by.
    IMFAttributes* stream_attributes = nullptr;
    if (SUCCEEDED(stream->QueryInterface(IID_PPV_ARGS(&stream_attributes)))) {
        stream_attributes->SetString(MF_BYTESTREAM_CONTENT_TYPE, wide_text(type.c_str()).c_str());
        release(stream_attributes);
    }
    IMFAttributes* attributes = reader_attributes();
    result = g_mf.MFCreateSourceReaderFromByteStream(stream, attributes, &video->reader);
    release(attributes);
    release(stream);
    if (FAILED(result)) {
        *error = "not a readable video file: " + hresult_text(result);
        return false;
    }
    if (!choose_rgb32(video, error)) return false;
    PROPVARIANT duration;
    PropVariantInit(&duration);
    if (SUCCEEDED(video->reader->GetPresentationAttribute(
            static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION, &duration)) &&
        duration.vt == VT_UI8 && duration.uhVal.QuadPart > 0) {
        video->info.duration = static_cast<double>(duration.uhVal.QuadPart) / kTicksPerSecond;
    }
    PropVariantClear(&duration);
    return true;
}

VideoFile* open_video(const std::string& path, std::string* error) {
    if (!start_media_foundation(error)) return nullptr;
    VideoFile* video = new VideoFile;
    bool ok = open_reader(video, path, error) && fill_next(video, error);
    if (ok && !video->next) {
        *error = "its video stream has no frame that can be decoded";
        ok = false;
    }
    if (ok) {
        video->origin = video->next_ticks;
        video->next_ticks = 0;
        make_next_current(video);
        ok = convert_sample(video, video->current, &video->rgba, error);
        video->rgba_ready = ok;
    }
    if (!ok) {
        close_video(video);
        return nullptr;
    }
    video->info.width = video->width;
    video->info.height = video->height;
    return video;
}

VideoInfo video_info(const VideoFile* video) { return video->info; }

bool is_video_file(const std::string& path) {
    std::string error;
    VideoFile* video = open_video(path, &error);
    close_video(video);
    return video != nullptr;
}

bool video_frame_at(VideoFile* video, double seconds, Texels* texels, std::string* error,
                    double* frame_seconds) {
    if (!start_media_foundation(error)) return false;
    double t = std::isfinite(seconds) ? seconds : 0.0;
    const double duration = video->info.duration;
    if (duration > 0) {
        t = std::fmod(t, duration);
        if (t < 0) t += duration;
        if (t >= duration) t = 0;
    } else if (t < 0) {
        t = 0;
    }
    // The tick at or before t; the small bias keeps a time that is a frame's exact time in
    // decimal on that frame after its conversion to binary.
    const int64_t target = static_cast<int64_t>(std::floor(t * kTicksPerSecond + 1e-3));
    if (!find_frame(video, target, error)) return false;
    if (frame_seconds) *frame_seconds = static_cast<double>(video->current_ticks) / kTicksPerSecond;
    if (!texels) return true;
    if (!video->rgba_ready) {
        if (!convert_sample(video, video->current, &video->rgba, error)) return false;
        video->rgba_ready = true;
    }
    give_texels(video, video->rgba, texels);
    return true;
}

// The friendly name of a capture device, as UTF-8.
static std::string device_name(IMFActivate* device) {
    wchar_t* name = nullptr;
    UINT32 length = 0;
    if (FAILED(device->GetAllocatedString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, &name, &length))) {
        return "";
    }
    std::string text = utf8_text(name);
    CoTaskMemFree(name);
    return text;
}

// The device's symbolic link (its unique name), as UTF-8.
static std::string device_link(IMFActivate* device) {
    wchar_t* link = nullptr;
    UINT32 length = 0;
    if (FAILED(device->GetAllocatedString(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK,
                                          &link, &length))) {
        return "";
    }
    std::string text = utf8_text(link);
    CoTaskMemFree(link);
    return text;
}

// Opens one capture device and reads its first frame, kept for camera_next_frame to give
// first. Takes the device's reference.
static VideoFile* open_camera_device(IMFActivate* device, std::string* error) {
    VideoFile* camera = new VideoFile;
    camera->camera = true;
    camera->camera_activate = device;
    const std::string name = device_name(device);
    HRESULT result = device->ActivateObject(IID_PPV_ARGS(&camera->camera_source));
    if (SUCCEEDED(result)) {
        IMFAttributes* attributes = reader_attributes();
        result = g_mf.MFCreateSourceReaderFromMediaSource(camera->camera_source, attributes,
                                                     &camera->reader);
        release(attributes);
    }
    bool ok = SUCCEEDED(result);
    if (!ok) *error = name + ": cannot open the camera: " + hresult_text(result);
    ok = ok && choose_rgb32(camera, error);
    int64_t ticks = 0;
    if (ok) {
        const int read = read_next(camera, &camera->current, &ticks, error);
        if (read == 0) *error = name + ": gave no frame";
        ok = read > 0;
    }
    if (!ok) {
        close_video(camera);
        return nullptr;
    }
    camera->info.width = camera->width;
    camera->info.height = camera->height;
    return camera;
}

VideoFile* open_camera(const std::string& device, std::string* error) {
    if (!start_media_foundation(error)) return nullptr;
    IMFAttributes* query = nullptr;
    HRESULT result = g_mf.MFCreateAttributes(&query, 1);
    if (SUCCEEDED(result)) {
        result = query->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE,
                                MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
    }
    IMFActivate** devices = nullptr;
    UINT32 count = 0;
    if (SUCCEEDED(result)) result = g_mf.MFEnumDeviceSources(query, &devices, &count);
    release(query);
    if (FAILED(result)) count = 0;
    // The device named by its friendly name or its symbolic link, or else the first that
    // gives a frame.
    std::string last_error = device.empty() ? "no camera found" : "no camera named '" + device + "'";
    VideoFile* camera = nullptr;
    for (UINT32 i = 0; i < count; i++) {
        const bool wanted = device.empty() || device == device_name(devices[i]) ||
                            device == device_link(devices[i]);
        if (!camera && wanted) {
            camera = open_camera_device(devices[i], &last_error);
        } else {
            devices[i]->Release();
        }
    }
    CoTaskMemFree(devices);
    if (!camera) *error = last_error;
    return camera;
}

bool camera_next_frame(VideoFile* camera, Texels* texels, std::string* error) {
    if (!start_media_foundation(error)) return false;
    // The first frame, read when the camera was opened, is given first.
    if (!camera->current) {
        int64_t ticks = 0;
        const int result = read_next(camera, &camera->current, &ticks, error);
        if (result == 0) *error = "the camera stopped";
        if (result <= 0) return false;
    }
    const bool ok = convert_sample(camera, camera->current, &camera->rgba, error);
    release(camera->current);
    if (!ok) return false;
    camera->info.width = camera->width;
    camera->info.height = camera->height;
    give_texels(camera, camera->rgba, texels);
    return true;
}

void stop_camera_wait(VideoFile* camera) { camera->stop_wait.store(true); }
