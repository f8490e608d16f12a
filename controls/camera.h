// Fragmentarium's cameras: the uniforms a "#camera 2D" or "#camera 3D" shader declares, moved
// with the mouse and keys over the image. The uniforms are the shader's own (their controls
// in 2nd_Parameters show each move, and they are saved like any other value); the camera only
// changes their values.
//   2D: Center (vec2) and Zoom (float), the view being coord = (pixel - middle) * 2 / height
//       / Zoom + Center. A drag pans (the point grabbed stays under the cursor), the wheel
//       zooms about the cursor.
//   3D: Eye, Target, Up (vec3) and FOV (float). A drag turns the eye about the target, the
//       wheel moves it closer (up) or farther (down), W/S move eye and target forward and
//       back, A/D left and right, Q/E down and up, at the eye's distance from the target per
//       second.
// The VS Code extension's first-person camera ("#iFirstPersonControls"): the shader's mat4
// iViewMatrix, whose columns are the view's right, up and forward axes and its position (the
// extension's demo casts its rays along the third column from the fourth, so identity looks
// along +z). W/S move forward and back, A/D left and right, E/Q up and down (R is the
// rebuild key), one unit a second; the arrows turn the view (Left/Right about its up, Up/Down
// about its right) and Z/C roll it, a radian a second; a drag turns it as the arrows do, by the pixel.
// The mouse counts only when a press starts over the image (not over a window of the UI),
// the keys only when the UI does not want the keyboard.
#pragma once

struct Camera2D {
    double center[2];
    double zoom;
};

struct Camera3D {
    double eye[3], target[3], up[3];
};

// The view after a drag of (dx, dy) pixels (y up) in a view height pixels high.
Camera2D pan_2d(const Camera2D& camera, double dx, double dy, double height);
// The view after notches of the wheel (up positive) with the cursor at (x, y) pixels from the
// bottom left of a width x height view: the point under the cursor stays there.
Camera2D zoom_2d(const Camera2D& camera, double notches, double x, double y, double width,
                 double height);

// The eye turned about the target by a drag of (dx, dy) pixels (y up): across about Up, along
// about the view's right; never over the top, where the view would flip.
Camera3D orbit_3d(const Camera3D& camera, double dx, double dy);
// The eye moved towards the target (notches up) or away from it (down).
Camera3D dolly_3d(const Camera3D& camera, double notches);
// Eye and target moved together for seconds: forward (W 1, S -1), right (D 1, A -1) and up
// (E 1, Q -1), at the eye's distance from the target per second.
Camera3D fly_3d(const Camera3D& camera, double forward, double right, double up, double seconds);

// The window's events, in the order they came: the cursor at (x, y) window coordinates, and
// a mouse button pressed or released. A drag is the motion between a press over the image
// and its release.
void camera_cursor_event(double x, double y);
void camera_button_event(int button, bool pressed);

// The first-person view: iViewMatrix's 16 values, column by column, as GL takes a mat4.
struct FirstPersonView {
    double matrix[16];
};

// The view moved for seconds along its own axes: forward (W 1, S -1), right (D 1, A -1) and
// up (E 1, Q -1), a unit a second.
FirstPersonView fly_first_person(const FirstPersonView& view, double forward, double right, double up,
                                 double seconds);
// The view turned by angles in radians: yaw to the right, pitch up and roll clockwise (its up
// towards its right); the axes kept square and of length 1.
FirstPersonView turn_first_person(const FirstPersonView& view, double yaw, double pitch, double roll);

// Once a frame, after the UI frame has begun: moves the camera the last build's source names
// by the drag's motion since the last frame and the UI backend's wheel and keys. Nothing for
// a shader without one.
void move_camera();
