// Video files in a build without FFmpeg's libraries (the Windows build): every video is
// refused with a message that says so.
#include "media/video_file.h"

struct VideoFile {
    VideoInfo info;
};

bool is_video_file(const std::string&) { return false; }

VideoFile* open_video(const std::string&, std::string* error) {
    *error = "video is not available in this build";
    return nullptr;
}

VideoInfo video_info(const VideoFile* video) { return video->info; }

bool video_frame_at(VideoFile*, double, Texels*, std::string* error, double*) {
    *error = "video is not available in this build";
    return false;
}

void close_video(VideoFile* video) { delete video; }

VideoFile* open_camera(const std::string&, std::string* error) {
    *error = "cameras are not available in this build";
    return nullptr;
}

bool camera_next_frame(VideoFile*, Texels*, std::string* error) {
    *error = "cameras are not available in this build";
    return false;
}

void stop_camera_wait(VideoFile*) {}
