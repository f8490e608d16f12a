// Video channels: a table of open videos, each with its decoder (a file read here, or a
// stream with a thread of its own) and its texture. The texture is made once at the video's
// size and its texels replaced (glTexSubImage2D) only when another frame is to be shown.
#include "render/video_channels.h"

#include "media/channel_file.h"
#include "media/video_file.h"
#include "platform/gl_entry_points.h"
#include "platform/standard_streams.h"

#include <GL/glext.h>

#include <chrono>
#include <cmath>
#include <vector>

struct VideoChannel {
    bool open = false;
    VideoFile* file = nullptr;      // decoded here (renders)
    VideoStream* stream = nullptr;  // decoded on its thread (the window)
    CameraStream* camera = nullptr; // a camera captured on its thread (the window)
    VideoInfo info;
    GLuint texture = 0;
    int width = 0, height = 0;      // of the texture
    bool mipmapped = false, flip_rows = false;
    bool asked = false;             // a time has been asked for
    double asked_seconds = 0;       // the playback position asked for last
    std::chrono::steady_clock::time_point asked_at;
    bool shown = false;             // a frame is in the texture
    double shown_seconds = 0;       // its presentation time
    bool error_said = false;
    Texels frame;                   // the last frame's texels, its bytes reused for the next
};

// A frame asked for but not given within this long is no longer waited for.
static const double kAwaitSeconds = 2.0;
// Times this close below a frame's start show that frame: a time computed in floats to fall
// on a frame's start never shows the one before.
static const double kFrameStartSlack = 1e-4;

// All mutable state of this file.
static bool g_synchronous = false;
static std::vector<VideoChannel> g_videos;
static bool g_camera_failure_said = false;  // once a program, however often it is opened
// Cameras stay open across rebuilds, by device: reopening one takes a moment of black.
static std::vector<std::pair<std::string, CameraStream*>> g_cameras;

void decode_videos_synchronously(bool synchronous) { g_synchronous = synchronous; }

bool is_channel_video(const std::string& path) {
    return file_kind(path) == FileKind::other && is_video_file(path);
}

std::string not_a_channel_file(const std::string& path, const std::string& picture_error) {
    if (file_kind(path) != FileKind::other) return picture_error;
    std::string video_error;
    VideoFile* video = open_video(path, &video_error);
    if (video) {  // a video after all (it changed since it was looked at)
        close_video(video);
        return picture_error;
    }
    const std::string kind = "not a PNG, JPEG or HDR picture, a volume, a video or a sound";
    return video_error == "not a video file" ? kind : kind + " (" + video_error + ")";
}

bool video_opens(const std::string& path, std::string* error) {
    VideoFile* video = open_video(path, error);
    if (!video) return false;
    close_video(video);
    return true;
}

// Makes the texture black at the size given, with the channel's filters.
static void make_texture(VideoChannel* video, int width, int height) {
    if (!video->texture) glGenTextures(1, &video->texture);
    glBindTexture(GL_TEXTURE_2D, video->texture);
    const std::vector<unsigned char> black(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    video->mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (video->mipmapped) gl_entry<PFNGLGENERATEMIPMAPPROC>("glGenerateMipmap")(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    video->width = width;
    video->height = height;
}

// Puts the channel in the table; its handle.
static int add_channel(const VideoChannel& video) {
    for (size_t i = 0; i < g_videos.size(); ++i)
        if (!g_videos[i].open) {
            g_videos[i] = video;
            return static_cast<int>(i);
        }
    g_videos.push_back(video);
    return static_cast<int>(g_videos.size() - 1);
}

int open_video_channel(const std::string& path, bool mipmapped, bool flip_rows,
                       std::string* error) {
    VideoChannel video;
    if (g_synchronous) {
        video.file = open_video(path, error);
        if (!video.file) return -1;
        video.info = video_info(video.file);
    } else {
        video.stream = start_video_stream(path, error);
        if (!video.stream) return -1;
        video.info = video_stream_info(video.stream);
    }
    video.open = true;
    video.mipmapped = mipmapped;
    video.flip_rows = flip_rows;
    make_texture(&video, video.info.width, video.info.height);
    return add_channel(video);
}

bool is_camera_channel(const std::string& path, std::string* device) {
    if (path == kCameraName) {
        device->clear();
        return true;
    }
    if (path.compare(0, kCameraName.size() + 1, kCameraName + ":") != 0) return false;
    *device = path.substr(kCameraName.size() + 1);
    return true;
}

int open_camera_channel(const std::string& device, bool mipmapped, bool flip_rows,
                        std::string* error) {
    if (g_synchronous) {
        *error = "a render reads no camera";
        return -1;
    }
    VideoChannel video;
    for (auto& camera : g_cameras) {
        if (camera.first != device) continue;
        if (!camera_stream_error(camera.second).empty()) {  // tried again: it may be there now
            stop_camera_stream(camera.second);
            camera.second = start_camera_stream(device);
        }
        video.camera = camera.second;
    }
    if (!video.camera) {
        video.camera = start_camera_stream(device);
        g_cameras.emplace_back(device, video.camera);
    }
    video.open = true;
    video.mipmapped = mipmapped;
    video.flip_rows = flip_rows;
    make_texture(&video, 1, 1);
    return add_channel(video);
}

void close_video_channel(int index) {
    if (index < 0 || index >= static_cast<int>(g_videos.size())) return;
    VideoChannel& video = g_videos[static_cast<size_t>(index)];
    if (video.file) close_video(video.file);
    stop_video_stream(video.stream);
    if (video.texture) glDeleteTextures(1, &video.texture);
    video = VideoChannel{};
}

void close_video_decoders() {
    for (VideoChannel& video : g_videos) {
        if (video.file) close_video(video.file);
        stop_video_stream(video.stream);
        video = VideoChannel{};
    }
    for (auto& camera : g_cameras) stop_camera_stream(camera.second);
    g_cameras.clear();
}

// Puts a decoded frame into the texture (made anew only when the frame's size changed).
static void show_frame(VideoChannel* video, Texels* texels, double frame_seconds) {
    if (video->flip_rows) flip_picture_rows(texels);
    if (texels->width != video->width || texels->height != video->height)
        make_texture(video, texels->width, texels->height);
    glBindTexture(GL_TEXTURE_2D, video->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texels->width, texels->height, GL_RGBA,
                    GL_UNSIGNED_BYTE, texels->bytes.data());
    if (video->mipmapped) gl_entry<PFNGLGENERATEMIPMAPPROC>("glGenerateMipmap")(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    video->shown = true;
    video->shown_seconds = frame_seconds;
}

// A decoding failure, said once for each video.
static void say_error(VideoChannel* video, const std::string& error) {
    if (video->error_said || error.empty()) return;
    video->error_said = true;
    print_text(stderr, "orvalis: warning: a video channel cannot be decoded (%s); it keeps its last frame\n",
            error.c_str());
}

// A camera's latest frame, when one came; a camera that cannot be had is said once.
static void show_camera_frame(VideoChannel* video) {
    if (take_camera_frame(video->camera, &video->frame)) show_frame(video, &video->frame, 0);
    const std::string error = camera_stream_error(video->camera);
    if (error.empty() || video->error_said) return;
    video->error_said = true;
    if (g_camera_failure_said) return;
    g_camera_failure_said = true;
    print_text(stderr, "orvalis: warning: the webcam channel is black: %s\n", error.c_str());
}

double video_channel_time(int index, double seconds) {
    const double length = g_videos[static_cast<size_t>(index)].info.duration;
    if (length <= 0) return seconds;
    const double position = std::fmod(seconds, length);
    return position < 0 ? position + length : position;
}

GLuint video_channel_texture(int index, double seconds) {
    VideoChannel& video = g_videos[static_cast<size_t>(index)];
    if (video.camera) {
        show_camera_frame(&video);
        return video.texture;
    }
    const double position = video_channel_time(index, seconds) + kFrameStartSlack;
    const bool new_time = !video.asked || position != video.asked_seconds;
    if (new_time) {
        video.asked = true;
        video.asked_seconds = position;
        video.asked_at = std::chrono::steady_clock::now();
    }
    Texels& texels = video.frame;
    double frame_seconds = 0;
    std::string error;
    if (video.file) {
        if (!new_time) return video.texture;
        if (video_frame_at(video.file, position, nullptr, &error, &frame_seconds)) {
            if (!video.shown || frame_seconds != video.shown_seconds) {
                if (video_frame_at(video.file, position, &texels, &error, &frame_seconds))
                    show_frame(&video, &texels, frame_seconds);
                else
                    say_error(&video, error);
            }
        } else {
            say_error(&video, error);
        }
        return video.texture;
    }
    if (new_time) request_video_time(video.stream, position);
    if (take_video_frame(video.stream, &texels, &frame_seconds)) show_frame(&video, &texels, frame_seconds);
    say_error(&video, video_stream_error(video.stream));
    return video.texture;
}

void video_channel_size(int index, int* width, int* height) {
    *width = g_videos[static_cast<size_t>(index)].width;
    *height = g_videos[static_cast<size_t>(index)].height;
}

bool video_frames_awaited() {
    const auto now = std::chrono::steady_clock::now();
    for (const VideoChannel& video : g_videos) {
        if (!video.stream || !video.asked) continue;
        if (std::chrono::duration<double>(now - video.asked_at).count() > kAwaitSeconds) continue;
        if (!video.shown) return true;
        // The frame shown is the one asked for when the position falls within it.
        const double frame_length = video.info.frame_rate > 0 ? 1.0 / video.info.frame_rate : 0.0;
        const bool within = video.asked_seconds >= video.shown_seconds &&
                            (frame_length == 0 || video.asked_seconds < video.shown_seconds + frame_length * 1.5);
        if (!within) return true;
    }
    return false;
}
