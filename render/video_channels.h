// Video files as picture channels: each open video has a texture made once at its size,
// showing the frame at the channel's time. A render decodes that frame on the spot, so the
// same time always draws the same image; the window asks a decoder thread for it and uploads
// a frame only once one has arrived, so drawing never waits (black before the first). A
// camera's channel, in the window only, shows the latest frame its thread captured.
#pragma once

#include <GL/gl.h>

#include <string>

// Decodes on the caller's thread (renders) instead of on a thread per video (the window).
// Videos opened after the call follow it.
void decode_videos_synchronously(bool synchronous);

// True when the file is a video, told by its content: no picture or volume, and a video
// stream the decoder can read.
bool is_channel_video(const std::string& path);

// Why a file that is neither a picture, a volume nor a video cannot be a channel, from the
// picture reader's own error.
std::string not_a_channel_file(const std::string& path, const std::string& picture_error);

// True when the video can be opened (no context needed); else false, with *error saying why.
bool video_opens(const std::string& path, std::string* error);

// Opens a video for a channel: its texture is made now (black) in the current context, with
// mipmaps kept up to date when mipmapped, and rows turned top first when flip_rows. Returns
// the video's handle, or -1 with *error saying why.
int open_video_channel(const std::string& path, bool mipmapped, bool flip_rows,
                       std::string* error);

// What names the system's camera as a channel: "webcam", or "webcam:DEVICE" for one device
// ("webcam:/dev/video2").
const std::string kCameraName = "webcam";

// True when path names a camera; *device gets the device named, "" for the first.
bool is_camera_channel(const std::string& path, std::string* device);

// Opens a camera for a channel: a thread opens and captures it, and the texture (black, 1 x 1
// until the first frame) shows its latest frame. The camera stays open when its channel
// closes, for the next build to show on without the pause of opening it, until
// close_video_decoders; one that could not be had is tried again. A camera that cannot be had
// leaves the channel black and is said once a program, on the standard error. A render reads
// no camera: -1, with *error saying so.
int open_camera_channel(const std::string& device, bool mipmapped, bool flip_rows,
                        std::string* error);

// Stops its decoding and deletes its texture.
void close_video_channel(int video);

// At the program's end, after its context is gone: stops every video's decoding and closes
// its file (their textures went with the context), and every camera's capture.
void close_video_decoders();

// The video's texture, brought to the frame at the shader's time seconds where that is had
// without waiting (in a render, always).
GLuint video_channel_texture(int video, double seconds);

// The size of the video's frames.
void video_channel_size(int video, int* width, int* height);

// The video's playback position at the shader's time seconds (Shadertoy's iChannelTime):
// seconds from its start, looping over its length.
double video_channel_time(int video, double seconds);

// True while a video's decoder thread has not yet given the frame last asked for: a window
// resting while time is held draws on until it has.
bool video_frames_awaited();
