// FFmpeg's libraries, loaded when the first video is opened rather than linked: a program
// that shows no video never maps them (nor the dozens of libraries they bring, among them
// one whose start-up code valgrind cannot run on every processor).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <string>

// The functions the video decoder calls, each as the headers declare it.
#define ORVALIS_FFMPEG_FUNCTIONS(X)                                                          \
    X(av_dict_free) X(av_dict_set) X(av_find_best_stream) X(av_find_input_format) X(av_frame_alloc) X(av_frame_free) \
    X(av_free) X(av_freep) X(av_get_pix_fmt_name) X(av_guess_frame_rate)                     \
    X(av_log_set_level) X(av_malloc) X(av_packet_alloc) X(av_packet_free)                    \
    X(av_packet_unref) X(av_probe_input_buffer2) X(av_read_frame) X(av_seek_frame)          \
    X(av_strerror) X(avcodec_alloc_context3) X(avcodec_flush_buffers)                        \
    X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_to_context)                \
    X(avcodec_receive_frame) X(avcodec_send_packet) X(avformat_alloc_context)                \
    X(avformat_close_input) X(avformat_find_stream_info)                                     \
    X(avformat_index_get_entry_from_timestamp) X(avformat_open_input) X(avio_alloc_context)  \
    X(avio_context_free) X(sws_freeContext) X(sws_getCachedContext) X(sws_getCoefficients)   \
    X(sws_scale) X(sws_setColorspaceDetails)

struct FfmpegFunctions {
#define ORVALIS_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    ORVALIS_FFMPEG_FUNCTIONS(ORVALIS_FFMPEG_MEMBER)
#undef ORVALIS_FFMPEG_MEMBER
};

// Loads the libraries (of the major versions the build's headers are) on the first call, from
// any thread; null, with *error saying why, when they cannot be loaded.
const FfmpegFunctions* ffmpeg_functions(std::string* error);

// The input format that reads the system's cameras (Video4Linux), from FFmpeg's device
// library, loaded on the first call; null, with *error saying why, when it cannot be had.
const AVInputFormat* ffmpeg_camera_format(std::string* error);
