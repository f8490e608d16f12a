// A camera captured on a thread of its own: the thread opens it (which may take a moment) and
// keeps the latest frame; the caller takes it and never waits.
#include "media/video_file.h"

#include <mutex>
#include <thread>
#include <utility>

struct CameraStream {
    std::string device;
    std::thread thread;
    std::mutex mutex;  // guards everything below
    VideoFile* camera = nullptr;  // once opened
    bool stopping = false;
    Texels ready;       // the latest frame, until taken
    bool fresh = false;  // ready holds a frame not taken yet
    std::string error;
};

static void capture(CameraStream* stream) {
    std::string error;
    VideoFile* camera = open_camera(stream->device, &error);
    {
        std::lock_guard<std::mutex> lock(stream->mutex);
        if (!camera || stream->stopping) {
            if (!camera) stream->error = error;
            close_video(camera);
            return;
        }
        stream->camera = camera;
    }
    Texels texels;
    while (camera_next_frame(camera, &texels, &error)) {
        std::lock_guard<std::mutex> lock(stream->mutex);
        std::swap(stream->ready, texels);
        stream->fresh = true;
    }
    std::lock_guard<std::mutex> lock(stream->mutex);
    if (!stream->stopping) stream->error = error;
}

CameraStream* start_camera_stream(const std::string& device) {
    CameraStream* stream = new CameraStream;
    stream->device = device;
    stream->thread = std::thread(capture, stream);
    return stream;
}

bool take_camera_frame(CameraStream* stream, Texels* texels) {
    std::lock_guard<std::mutex> lock(stream->mutex);
    if (!stream->fresh) return false;
    std::swap(*texels, stream->ready);
    stream->fresh = false;
    return true;
}

std::string camera_stream_error(CameraStream* stream) {
    std::lock_guard<std::mutex> lock(stream->mutex);
    return stream->error;
}

void stop_camera_stream(CameraStream* stream) {
    if (!stream) return;
    {
        std::lock_guard<std::mutex> lock(stream->mutex);
        stream->stopping = true;
        if (stream->camera) stop_camera_wait(stream->camera);
    }
    stream->thread.join();
    close_video(stream->camera);
    delete stream;
}
