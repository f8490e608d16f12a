// A video decoded on a thread of its own: the caller asks for times and takes finished frames,
// and never waits for the decoder. Only the latest request and the latest frame are kept.
#include "media/video_file.h"

#include "platform/thread_slices.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

struct VideoStream {
    VideoFile* video = nullptr;
    VideoInfo info;
    std::thread thread;
    std::mutex mutex;  // guards everything below
    std::condition_variable wake;
    bool stopping = false;
    bool requested = false;
    double request_seconds = 0;
    Texels ready;                // the latest decoded frame, until taken
    double ready_seconds = 0;
    bool fresh = false;          // ready holds a frame not taken yet
    bool published = false;      // a frame has been handed over (published_seconds is its time)
    double published_seconds = 0;
    std::string error;
};

// The thread: decodes the frame for each request, and hands it over when it is another frame
// than the one handed over last.
static void decode_requests(VideoStream* stream) {
    // A request comes while the frame loop draws, so the decoder it wakes lands beside the
    // loop's thread or a rasteriser: with long slices it leaves them the core, instead of a
    // rasteriser waiting behind the decoding while the frame waits for that rasteriser (on
    // two cores the renderer fills, a decoded frame cost the loop frame it was asked in
    // nearly its whole decoding time). Its share of the processor is unchanged.
    ask_for_long_time_slices();
    Texels texels;
    std::unique_lock<std::mutex> lock(stream->mutex);
    for (;;) {
        stream->wake.wait(lock, [stream] { return stream->stopping || stream->requested; });
        if (stream->stopping) return;
        const double seconds = stream->request_seconds;
        stream->requested = false;
        const bool published = stream->published;
        const double published_seconds = stream->published_seconds;
        lock.unlock();
        std::string error;
        double frame_seconds = 0;
        // Found first without conversion: a request within the frame shown costs nothing.
        bool ok = video_frame_at(stream->video, seconds, nullptr, &error, &frame_seconds);
        const bool same = ok && published && frame_seconds == published_seconds;
        if (ok && !same) ok = video_frame_at(stream->video, seconds, &texels, &error);
        lock.lock();
        if (!ok) {
            stream->error = error;
        } else if (!same) {
            std::swap(stream->ready, texels);
            stream->ready_seconds = frame_seconds;
            stream->fresh = true;
            stream->published = true;
            stream->published_seconds = frame_seconds;
            stream->error.clear();
        }
    }
}

VideoStream* start_video_stream(const std::string& path, std::string* error) {
    VideoFile* video = open_video(path, error);
    if (!video) return nullptr;
    VideoStream* stream = new VideoStream;
    stream->video = video;
    stream->info = video_info(video);
    stream->thread = std::thread(decode_requests, stream);
    return stream;
}

VideoInfo video_stream_info(const VideoStream* stream) { return stream->info; }

void request_video_time(VideoStream* stream, double seconds) {
    {
        std::lock_guard<std::mutex> lock(stream->mutex);
        stream->request_seconds = seconds;
        stream->requested = true;
    }
    stream->wake.notify_one();
}

bool take_video_frame(VideoStream* stream, Texels* texels, double* frame_seconds) {
    std::lock_guard<std::mutex> lock(stream->mutex);
    if (!stream->fresh) return false;
    std::swap(*texels, stream->ready);
    *frame_seconds = stream->ready_seconds;
    stream->fresh = false;
    return true;
}

std::string video_stream_error(VideoStream* stream) {
    std::lock_guard<std::mutex> lock(stream->mutex);
    return stream->error;
}

void stop_video_stream(VideoStream* stream) {
    if (!stream) return;
    {
        std::lock_guard<std::mutex> lock(stream->mutex);
        stream->stopping = true;
    }
    stream->wake.notify_one();
    stream->thread.join();
    close_video(stream->video);
    delete stream;
}
