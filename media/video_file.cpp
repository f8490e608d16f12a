// Video files decoded with FFmpeg's libraries. The file is read through our own non-blocking
// regular-file open, and its format is told by its content alone. Times are compared in the
// stream's own ticks, so a frame at 0.3 s is shown at 0.3 s whatever the rounding of doubles.
#include "media/video_file.h"

#include "media/ffmpeg_library.h"
#include "platform/regular_file.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

// Bytes read from the file at a time.
const int kReadBufferSize = 64 * 1024;
// A request further ahead than this seeks (when the file's index has a key frame after the
// current frame) instead of decoding every frame in between.
const double kSeekAheadSeconds = 1.0;

struct VideoFile {
    FILE* file = nullptr;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scale = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1;
    AVRational time_base{1, 1};
    int64_t start = 0;  // the stream's first timestamp: times below are ticks after it
    VideoInfo info;
    // The frame shown now, and the one decoded after it (which ends its time on screen).
    AVFrame* current = nullptr;
    AVFrame* next = nullptr;
    bool have_current = false, have_next = false;
    int64_t current_ticks = 0, next_ticks = 0;
    int64_t first_ticks = 0;     // of the file's first frame
    bool input_ended = false;    // the demuxer is done; the decoder is being drained
    bool ended = false;          // the decoder has given its last frame
    std::vector<unsigned char> rgba;  // the current frame converted, bottom row first
    bool rgba_ready = false;
    std::atomic<bool> stop_waiting{false};  // a camera's capture is to give up
    bool first_taken = false;               // a camera's first frame has been given
};

// The libraries' functions: only called once open_video has loaded them.
static const FfmpegFunctions& ff() {
    std::string error;
    return *ffmpeg_functions(&error);
}

static std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff().av_strerror(code, text, sizeof text);
    return text;
}

static int read_file(void* opaque, uint8_t* buffer, int size) {
    FILE* file = static_cast<FILE*>(opaque);
    const size_t n = fread(buffer, 1, static_cast<size_t>(size), file);
    if (n == 0) return ferror(file) ? AVERROR(EIO) : AVERROR_EOF;
    return static_cast<int>(n);
}

static int64_t seek_file(void* opaque, int64_t offset, int whence) {
    FILE* file = static_cast<FILE*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat status;
        if (fstat(fileno(file), &status) != 0) return AVERROR(errno);
        return status.st_size;
    }
    whence &= ~AVSEEK_FORCE;
    if (fseeko(file, static_cast<off_t>(offset), whence) != 0) return AVERROR(errno);
    return ftello(file);
}

void close_video(VideoFile* video) {
    if (!video) return;
    ff().av_frame_free(&video->current);
    ff().av_frame_free(&video->next);
    ff().av_packet_free(&video->packet);
    ff().sws_freeContext(video->scale);
    ff().avcodec_free_context(&video->codec);
    ff().avformat_close_input(&video->format);
    if (video->io) {
        ff().av_freep(&video->io->buffer);
        ff().avio_context_free(&video->io);
    }
    if (video->file) fclose(video->file);
    delete video;
}

// The frame's presentation time in ticks after the stream's start.
static int64_t frame_ticks(const VideoFile* video, const AVFrame* frame, int64_t previous) {
    const int64_t stamp = frame->best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE) return previous + 1;
    return stamp - video->start;
}

// Decodes the next frame into frame: 1 when there is one, 0 at the end, -1 (with *error) when
// decoding fails.
static int decode_next(VideoFile* video, AVFrame* frame, std::string* error) {
    for (;;) {
        int result = ff().avcodec_receive_frame(video->codec, frame);
        if (result == 0) return 1;
        if (result == AVERROR_EOF) return 0;
        if (result != AVERROR(EAGAIN)) {
            *error = "cannot decode a frame: " + av_error_text(result);
            return -1;
        }
        if (video->input_ended) return 0;
        result = ff().av_read_frame(video->format, video->packet);
        if (result == AVERROR_EOF) {
            // No more packets: drain the frames the decoder still holds.
            video->input_ended = true;
            ff().avcodec_send_packet(video->codec, nullptr);
            continue;
        }
        if (result < 0) {
            *error = "cannot read the file: " + av_error_text(result);
            return -1;
        }
        if (video->packet->stream_index == video->stream) {
            result = ff().avcodec_send_packet(video->codec, video->packet);
        }
        ff().av_packet_unref(video->packet);
        if (result < 0) {
            *error = "cannot decode a frame: " + av_error_text(result);
            return -1;
        }
    }
}

// Takes the decoded next frame as the current one.
static void make_next_current(VideoFile* video) {
    std::swap(video->current, video->next);
    video->current_ticks = video->next_ticks;
    video->have_current = true;
    video->have_next = false;
    video->rgba_ready = false;
}

// Decodes into the next frame when there is none yet: false (with *error) when decoding
// fails; at the end of the stream, video->ended is set.
static bool fill_next(VideoFile* video, std::string* error) {
    if (video->have_next || video->ended) return true;
    const int result = decode_next(video, video->next, error);
    if (result < 0) return false;
    if (result == 0) {
        video->ended = true;
        return true;
    }
    const int64_t previous = video->have_current ? video->current_ticks : video->first_ticks - 1;
    video->next_ticks = frame_ticks(video, video->next, previous);
    video->have_next = true;
    return true;
}

// Moves the demuxer to the key frame at or before ticks (after the start) and forgets the
// decoded frames.
static bool seek_to(VideoFile* video, int64_t ticks, std::string* error) {
    const int result = ff().av_seek_frame(video->format, video->stream, ticks + video->start,
                                          AVSEEK_FLAG_BACKWARD);
    if (result < 0) {
        *error = "cannot seek in the file: " + av_error_text(result);
        return false;
    }
    ff().avcodec_flush_buffers(video->codec);
    video->have_current = video->have_next = false;
    video->input_ended = video->ended = false;
    video->rgba_ready = false;
    return true;
}

// Seeks so that decoding on reaches the frame shown at target: a seek that lands past it (an
// index that is not exact) is done again from the start of the file.
static bool seek_before(VideoFile* video, int64_t target, std::string* error) {
    if (!seek_to(video, target, error) || !fill_next(video, error)) return false;
    if (video->have_next && video->next_ticks <= target) return true;
    if (video->have_next && video->next_ticks <= video->first_ticks) return true;
    return seek_to(video, video->first_ticks, error) && fill_next(video, error);
}

// True when the index has a key frame after the current frame and at or before target, so
// that seeking there skips frames.
static bool key_frame_between(VideoFile* video, int64_t target) {
    AVStream* stream = video->format->streams[video->stream];
    const AVIndexEntry* entry = ff().avformat_index_get_entry_from_timestamp(
        stream, target + video->start, AVSEEK_FLAG_BACKWARD);
    return entry && entry->timestamp - video->start > video->current_ticks;
}

// Positions the decoder on the frame shown at target ticks.
static bool find_frame(VideoFile* video, int64_t target, std::string* error) {
    if (video->have_current && video->current_ticks <= target &&
        ((video->have_next && target < video->next_ticks) || (!video->have_next && video->ended))) {
        return true;
    }
    const double ahead = static_cast<double>(target - video->current_ticks) *
                         av_q2d(video->time_base);
    const bool back = !video->have_current || target < video->current_ticks;
    const bool far = ahead > kSeekAheadSeconds && key_frame_between(video, target);
    if ((back || far) && !seek_before(video, target, error)) return false;
    for (;;) {
        if (!fill_next(video, error)) return false;
        if (!video->have_next) break;
        // Before the first frame, the first frame is shown.
        if (!video->have_current || video->next_ticks <= target) {
            make_next_current(video);
            continue;
        }
        break;
    }
    if (!video->have_current) {
        *error = "the video has no frame";
        return false;
    }
    return true;
}

// Converts the current frame to RGBA rows, bottom row first.
static bool convert_current(VideoFile* video, std::string* error) {
    if (video->rgba_ready) return true;
    const AVFrame* frame = video->current;
    const int width = frame->width, height = frame->height;
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        *error = "a frame of " + std::to_string(width) + "x" + std::to_string(height) +
                 " pixels: larger than " + std::to_string(kMaxPictureSide) +
                 " pixels a side or empty";
        return false;
    }
    const AVPixelFormat source = static_cast<AVPixelFormat>(frame->format);
    // Same size, so no scaling: for YUV 4:2:0 this takes swscale's direct YUV to RGB
    // converter, six to seven times faster than its accurate rounding (which goes through the
    // general scaler) and within 3 levels of it; the same frame still gives the same bytes.
    video->scale = ff().sws_getCachedContext(video->scale, width, height, source, width,
                                             height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr,
                                             nullptr, nullptr);
    if (!video->scale) {
        *error = std::string("cannot convert frames of pixel format ") +
                 (ff().av_get_pix_fmt_name(source) ? ff().av_get_pix_fmt_name(source) : "unknown");
        return false;
    }
    // YUV frames: the matrix and range they say (high-definition sizes default to BT.709, as
    // players do).
    int space = frame->colorspace;
    if (space == AVCOL_SPC_UNSPECIFIED) space = height >= 720 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    const int full_range = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    ff().sws_setColorspaceDetails(video->scale, ff().sws_getCoefficients(space), full_range,
                                  ff().sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                                  1 << 16);
    const size_t row = static_cast<size_t>(width) * 4;
    video->rgba.resize(row * static_cast<size_t>(height));  // every byte is written below
    // Written from the last row up with a negative stride: the top row lands last.
    uint8_t* planes[4] = {video->rgba.data() + row * static_cast<size_t>(height - 1), nullptr,
                          nullptr, nullptr};
    const int strides[4] = {-static_cast<int>(row), 0, 0, 0};
    ff().sws_scale(video->scale, frame->data, frame->linesize, 0, height, planes, strides);
    video->rgba_ready = true;
    return true;
}

static bool open_stream_decoder(VideoFile* video, std::string* error);

// Opens the file and its video decoder, without decoding yet.
static bool open_decoder(VideoFile* video, const std::string& path, std::string* error) {
    bool not_regular = false;
    video->file = open_regular_file(path.c_str(), &not_regular);
    if (!video->file) {
        *error = not_regular ? "not a regular file" : strerror(errno);
        return false;
    }
    unsigned char* buffer = static_cast<unsigned char*>(ff().av_malloc(kReadBufferSize));
    video->io = buffer ? ff().avio_alloc_context(buffer, kReadBufferSize, 0, video->file,
                                                 read_file, nullptr, seek_file)
                       : nullptr;
    if (!video->io) {
        ff().av_free(buffer);
        *error = "out of memory";
        return false;
    }
    // The format by content alone (no file name is given to the probe); a weak guess is no
    // video.
    const AVInputFormat* input = nullptr;
    const int score = ff().av_probe_input_buffer2(video->io, &input, "", nullptr, 0, 0);
    if (score <= AVPROBE_SCORE_RETRY || !input) {
        *error = "not a video file";
        return false;
    }
    const std::string name = input->name;
    if (name == "image2" || (name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0)) {
        *error = "a still picture, not a video";
        return false;
    }
    video->format = ff().avformat_alloc_context();
    if (!video->format) {
        *error = "out of memory";
        return false;
    }
    video->format->pb = video->io;
    // Formats that name other files (playlists, concatenations) may open local files only.
    AVDictionary* options = nullptr;
    ff().av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int result = ff().avformat_open_input(&video->format, path.c_str(), input, &options);
    ff().av_dict_free(&options);
    if (result < 0) {
        *error = "not a readable video file: " + av_error_text(result);
        return false;
    }
    return open_stream_decoder(video, error);
}

// Finds the opened input's video stream and opens its decoder.
static bool open_stream_decoder(VideoFile* video, std::string* error) {
    int result = ff().avformat_find_stream_info(video->format, nullptr);
    if (result < 0) {
        *error = "cannot read the file's streams: " + av_error_text(result);
        return false;
    }
    const AVCodec* decoder = nullptr;
    video->stream =
        ff().av_find_best_stream(video->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (video->stream == AVERROR_DECODER_NOT_FOUND) {
        *error = "no decoder for its video stream";
        return false;
    }
    AVStream* stream = video->stream >= 0 ? video->format->streams[video->stream] : nullptr;
    if (!stream || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        *error = "holds no video stream";
        return false;
    }
    // A size the container claims is only refused here; memory is taken for decoded frames.
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->width > kMaxPictureSide || parameters->height > kMaxPictureSide) {
        *error = "larger than " + std::to_string(kMaxPictureSide) + " pixels a side";
        return false;
    }
    video->codec = ff().avcodec_alloc_context3(decoder);
    video->packet = ff().av_packet_alloc();
    video->current = ff().av_frame_alloc();
    video->next = ff().av_frame_alloc();
    if (!video->codec || !video->packet || !video->current || !video->next) {
        *error = "out of memory";
        return false;
    }
    result = ff().avcodec_parameters_to_context(video->codec, parameters);
    if (result >= 0) {
        video->codec->pkt_timebase = stream->time_base;
        // The decoder refuses frames larger than any picture a channel takes.
        video->codec->max_pixels = static_cast<int64_t>(kMaxPictureSide) * kMaxPictureSide;
        result = ff().avcodec_open2(video->codec, decoder, nullptr);
    }
    if (result < 0) {
        *error = "cannot open its video decoder: " + av_error_text(result);
        return false;
    }
    video->time_base = stream->time_base;
    video->start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        video->info.duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    } else if (video->format->duration != AV_NOPTS_VALUE && video->format->duration > 0) {
        video->info.duration = static_cast<double>(video->format->duration) / AV_TIME_BASE;
    }
    const AVRational rate = ff().av_guess_frame_rate(video->format, stream, nullptr);
    if (rate.num > 0 && rate.den > 0) video->info.frame_rate = av_q2d(rate);
    return true;
}

// Decodes the first frame and makes it the current one, converted: the video's size is its.
// none is the error when there is no frame.
static bool start_at_first_frame(VideoFile* video, const std::string& none, std::string* error) {
    if (!fill_next(video, error)) return false;
    if (!video->have_next) {
        *error = none;
        return false;
    }
    video->first_ticks = video->next_ticks;
    make_next_current(video);
    if (!convert_current(video, error)) return false;
    video->info.width = video->current->width;
    video->info.height = video->current->height;
    return true;
}

VideoFile* open_video(const std::string& path, std::string* error) {
    if (!ffmpeg_functions(error)) return nullptr;
    VideoFile* video = new VideoFile;
    if (!open_decoder(video, path, error) ||
        !start_at_first_frame(video, "its video stream has no frame that can be decoded", error)) {
        close_video(video);
        return nullptr;
    }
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
    const double tick = av_q2d(video->time_base);
    const int64_t target = static_cast<int64_t>(std::floor(t / tick + 1e-6));
    if (!find_frame(video, target, error)) return false;
    if (frame_seconds) *frame_seconds = static_cast<double>(video->current_ticks) * tick;
    if (!texels) return true;
    if (!convert_current(video, error)) return false;
    // Handed over by exchanging buffers, not copied: the texels' old bytes become the next
    // conversion's, so a stream's buffers are reused without a copy of each frame.
    std::swap(texels->bytes, video->rgba);
    video->rgba_ready = false;
    texels->width = video->current->width;
    texels->height = video->current->height;
    texels->depth = 0;
    texels->components = 4;
    texels->floats = false;
    return true;
}

// Cameras. Video4Linux devices are read through FFmpeg's device library; with no device
// named, /dev/video0 onwards are tried until one gives video (a camera often has a second
// node that gives only metadata).
const int kCameraNodes = 64;

static int camera_interrupted(void* opaque) {
    return static_cast<VideoFile*>(opaque)->stop_waiting ? 1 : 0;
}

// Opens one device and decodes its first frame.
static VideoFile* open_camera_device(const std::string& device, const AVInputFormat* input,
                                     std::string* error) {
    VideoFile* video = new VideoFile;
    video->format = ff().avformat_alloc_context();
    bool ok = video->format != nullptr;
    if (!ok) *error = "out of memory";
    if (ok) {
        video->format->interrupt_callback.callback = camera_interrupted;
        video->format->interrupt_callback.opaque = video;
        const int result = ff().avformat_open_input(&video->format, device.c_str(), input, nullptr);
        ok = result >= 0;
        if (!ok) *error = device + ": " + av_error_text(result);
    }
    if (!ok || !open_stream_decoder(video, error) ||
        !start_at_first_frame(video, device + ": gave no frame", error)) {
        close_video(video);
        return nullptr;
    }
    return video;
}

VideoFile* open_camera(const std::string& device, std::string* error) {
    const AVInputFormat* input = nullptr;
    if (!ffmpeg_functions(error) || !(input = ffmpeg_camera_format(error))) return nullptr;
    if (!device.empty()) return open_camera_device(device, input, error);
    std::string last_error = "no camera found";
    for (int n = 0; n < kCameraNodes; ++n) {
        const std::string node = "/dev/video" + std::to_string(n);
        struct stat status;
        if (stat(node.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) continue;
        if (VideoFile* video = open_camera_device(node, input, &last_error)) return video;
    }
    *error = last_error;
    return nullptr;
}

bool camera_next_frame(VideoFile* camera, Texels* texels, std::string* error) {
    // The first frame, decoded when the camera was opened, is given first.
    if (camera->first_taken) {
        const int result = decode_next(camera, camera->next, error);
        if (result <= 0) {
            if (result == 0) *error = "the camera stopped";
            return false;
        }
        make_next_current(camera);
    }
    camera->first_taken = true;
    if (!convert_current(camera, error)) return false;
    std::swap(texels->bytes, camera->rgba);  // the texels' old bytes take the next frame
    camera->rgba_ready = false;
    texels->width = camera->current->width;
    texels->height = camera->current->height;
    texels->depth = 0;
    texels->components = 4;
    texels->floats = false;
    return true;
}

void stop_camera_wait(VideoFile* camera) { camera->stop_waiting = true; }
