// Video files for picture channels: the frame shown at a time, as RGBA texels bottom row
// first (as the picture readers give them), looping over the video's length. Two forms: a
// file read on the caller's thread, and a stream whose decoding runs on a thread of its own
// so that a frame loop never waits for it.
#pragma once

#include "media/texels.h"

#include <string>

// What a video's container and decoder say of it.
struct VideoInfo {
    int width = 0, height = 0;  // of the first decoded frame
    double duration = 0;        // seconds; 0 when the file does not say
    double frame_rate = 0;      // frames a second; 0 when the file does not say
};

// True when the file holds a video stream that can be decoded, told by its content (never by
// its name); still pictures (PNG, JPEG, ...) are not videos.
bool is_video_file(const std::string& path);

struct VideoFile;

// Opens a video file and decodes its first frame. Null, with *error saying why, when the path
// is no regular file, cannot be read, holds no video stream, or its first frame cannot be
// decoded or is larger than kMaxPictureSide a side.
VideoFile* open_video(const std::string& path, std::string* error);
VideoInfo video_info(const VideoFile* video);

// The frame shown at seconds: the last one whose presentation time is at or before it, with
// seconds taken modulo the duration (when known). The same seconds always give the same
// texels. Requests moving forward decode on from the last one; a step back or far ahead
// seeks. *frame_seconds, when given, gets the frame's presentation time (seconds after the
// stream's start); with texels null, the frame is only found, not converted. False, with
// *error saying why, when decoding fails.
bool video_frame_at(VideoFile* video, double seconds, Texels* texels, std::string* error,
                    double* frame_seconds = nullptr);

void close_video(VideoFile* video);

// Opens a camera of the system as a live video: device names one ("/dev/video2" on Linux), or
// is "" for the first that gives frames. Its info has no duration. Null, with *error saying
// why, when there is no camera or it cannot be opened.
VideoFile* open_camera(const std::string& device, std::string* error);

// Waits for the camera's next frame and gives it as video_frame_at does. False, with *error
// saying why, when capture fails or stopping (below) was asked.
bool camera_next_frame(VideoFile* camera, Texels* texels, std::string* error);

// Asks a camera waiting in camera_next_frame on another thread to give up; safe from any
// thread while the camera is open.
void stop_camera_wait(VideoFile* camera);

struct VideoStream;

// Opens the video (as open_video does, so errors show at once) and starts its decoder thread.
VideoStream* start_video_stream(const std::string& path, std::string* error);
VideoInfo video_stream_info(const VideoStream* stream);
// Asks for the frame shown at seconds; never waits. Only the latest request is kept.
void request_video_time(VideoStream* stream, double seconds);
// Never waits: true, with the texels and their frame's presentation time, when a frame other
// than the one taken last has been decoded since.
bool take_video_frame(VideoStream* stream, Texels* texels, double* frame_seconds);
// The last decoding failure of the thread, or "" when there was none.
std::string video_stream_error(VideoStream* stream);
// Stops the thread and closes the video.
void stop_video_stream(VideoStream* stream);

struct CameraStream;

// Starts a thread that opens the camera (as open_camera does) and captures it.
CameraStream* start_camera_stream(const std::string& device);
// Never waits: true, with the texels, when a frame has come since the one taken last.
bool take_camera_frame(CameraStream* stream, Texels* texels);
// Why the camera could not be opened or stopped giving frames, or "" while it gives them.
std::string camera_stream_error(CameraStream* stream);
// Stops the thread and closes the camera.
void stop_camera_stream(CameraStream* stream);
