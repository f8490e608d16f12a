// Fragmentarium's 2D and 3D cameras: pure moves of a view, and the frame's step that feeds
// them the mouse and keys and writes the result into the shader's own uniforms.
#include "controls/camera.h"

#include "render/own_uniforms.h"
#include "source/dialect.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>  // Required for: FLT_MAX
#include <cmath>

// How far each input moves a view: a wheel notch zooms the 2D view by kZoomStep and brings
// the 3D eye to kDollyStep of its distance; a pixel of drag turns the eye by kOrbitStep.
static const double kZoomStep = 1.2;
static const double kDollyStep = 0.9;
static const double kOrbitStep = 0.01;  // radians a pixel
// The eye keeps at least this angle from Up, so the view never flips over the top.
static const double kPoleMargin = 0.01;
static const double kShortestDistance = 1e-6;
static const double kPi = 3.14159265358979323846;

// All mutable state of this file: whether the left button went down over the image and is
// still held (a drag of the camera).
static bool g_dragging = false;     // a press over the image is held (in the events' order)
static double g_cursor[2] = {0, 0};  // the cursor at the last event, window coordinates
static bool g_cursor_known = false;
static double g_drag[2] = {0, 0};    // the drag's motion since the last frame

Camera2D pan_2d(const Camera2D& camera, double dx, double dy, double height) {
    Camera2D moved = camera;
    if (height <= 0 || camera.zoom == 0) return moved;
    const double unit = 2.0 / (height * camera.zoom);  // view units a pixel
    moved.center[0] -= dx * unit;
    moved.center[1] -= dy * unit;
    return moved;
}

Camera2D zoom_2d(const Camera2D& camera, double notches, double x, double y, double width,
                 double height) {
    Camera2D moved = camera;
    if (height <= 0 || camera.zoom == 0) return moved;
    moved.zoom = camera.zoom * std::pow(kZoomStep, notches);
    // The cursor in view units from the middle, before the zoom.
    const double q[2] = {(2.0 * x - width) / height, (2.0 * y - height) / height};
    for (int i = 0; i < 2; ++i) moved.center[i] = camera.center[i] + q[i] / camera.zoom - q[i] / moved.zoom;
    return moved;
}

// ---- vectors of three -----------------------------------------------------------------------

static double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

static void cross(const double a[3], const double b[3], double out[3]) {
    const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::copy(c, c + 3, out);
}

// Scales v to length 1; false (v as it was) when it has none.
static bool normalize(double v[3]) {
    const double length = std::sqrt(dot(v, v));
    if (length < kShortestDistance) return false;
    for (int i = 0; i < 3; ++i) v[i] /= length;
    return true;
}

// v turned by angle about the unit axis (Rodrigues' formula).
static void rotate(double v[3], const double axis[3], double angle) {
    double across[3];
    cross(axis, v, across);
    const double along = dot(axis, v), c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 3; ++i) v[i] = v[i] * c + across[i] * s + axis[i] * along * (1.0 - c);
}

Camera3D orbit_3d(const Camera3D& camera, double dx, double dy) {
    Camera3D moved = camera;
    double offset[3], up[3] = {camera.up[0], camera.up[1], camera.up[2]};
    for (int i = 0; i < 3; ++i) offset[i] = camera.eye[i] - camera.target[i];
    const double distance = std::sqrt(dot(offset, offset));
    if (distance < kShortestDistance || !normalize(up)) return moved;
    // Across: about Up; the scene follows the cursor, so the eye goes the other way.
    rotate(offset, up, -dx * kOrbitStep);
    // Along: about the view's right, within the poles.
    double right[3];
    cross(up, offset, right);
    if (normalize(right)) {
        const double polar = std::acos(std::max(-1.0, std::min(1.0, dot(offset, up) / distance)));
        const double turned = std::max(kPoleMargin, std::min(kPi - kPoleMargin, polar + dy * kOrbitStep));
        rotate(offset, right, turned - polar);
    }
    for (int i = 0; i < 3; ++i) moved.eye[i] = camera.target[i] + offset[i];
    return moved;
}

Camera3D dolly_3d(const Camera3D& camera, double notches) {
    Camera3D moved = camera;
    const double scale = std::pow(kDollyStep, notches);
    double offset[3];
    for (int i = 0; i < 3; ++i) offset[i] = (camera.eye[i] - camera.target[i]) * scale;
    if (std::sqrt(dot(offset, offset)) < kShortestDistance) return moved;
    for (int i = 0; i < 3; ++i) moved.eye[i] = camera.target[i] + offset[i];
    return moved;
}

Camera3D fly_3d(const Camera3D& camera, double forward, double right, double up, double seconds) {
    Camera3D moved = camera;
    double ahead[3], side[3], above[3] = {camera.up[0], camera.up[1], camera.up[2]};
    for (int i = 0; i < 3; ++i) ahead[i] = camera.target[i] - camera.eye[i];
    const double distance = std::sqrt(dot(ahead, ahead));
    if (!normalize(ahead) || !normalize(above)) return moved;
    cross(ahead, above, side);
    if (!normalize(side)) return moved;
    cross(side, ahead, above);  // Up made square to the view
    const double step = distance * seconds;
    for (int i = 0; i < 3; ++i) {
        const double shift = (ahead[i] * forward + side[i] * right + above[i] * up) * step;
        moved.eye[i] += shift;
        moved.target[i] += shift;
    }
    return moved;
}

// ---- the first-person view ----------------------------------------------------------------

// How fast the keys turn the first-person view.
static const double kTurnSpeed = 1.0;  // radians a second

FirstPersonView fly_first_person(const FirstPersonView& view, double forward, double right, double up,
                                 double seconds) {
    // Fragmentarium's fly, with the eye at the view's position and the target a unit ahead.
    // The extension's axes are left-handed (right x, up y, forward z), so its right is the
    // fly's left.
    const double* m = view.matrix;
    Camera3D camera{{m[12], m[13], m[14]}, {m[12] + m[8], m[13] + m[9], m[14] + m[10]}, {m[4], m[5], m[6]}};
    camera = fly_3d(camera, forward, -right, up, seconds);
    FirstPersonView moved = view;
    std::copy(camera.eye, camera.eye + 3, moved.matrix + 12);
    return moved;
}

// a and b turned by angle in their plane: a towards b.
static void turn_pair(double a[3], double b[3], double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 3; ++i) {
        const double ai = a[i], bi = b[i];
        a[i] = ai * c + bi * s;
        b[i] = bi * c - ai * s;
    }
}

FirstPersonView turn_first_person(const FirstPersonView& view, double yaw, double pitch, double roll) {
    FirstPersonView turned = view;
    double right[3], up[3], forward[3];
    std::copy(view.matrix, view.matrix + 3, right);
    std::copy(view.matrix + 4, view.matrix + 7, up);
    std::copy(view.matrix + 8, view.matrix + 11, forward);
    turn_pair(forward, right, yaw);
    turn_pair(forward, up, pitch);
    turn_pair(up, right, roll);
    // Square again, so that many small turns do not skew it: forward kept, up made square to
    // it, right square to both (right = up x forward in these left-handed axes).
    if (!normalize(forward)) return view;
    const double along = dot(up, forward);
    for (int i = 0; i < 3; ++i) up[i] -= forward[i] * along;
    if (!normalize(up)) return view;
    cross(up, forward, right);
    std::copy(right, right + 3, turned.matrix);
    std::copy(up, up + 3, turned.matrix + 4);
    std::copy(forward, forward + 3, turned.matrix + 8);
    return turned;
}

// ---- the frame's step -----------------------------------------------------------------------

// The shader's own float uniform (or vector of floats) of that name and size; null when it
// has none.
static OwnUniform* float_uniform(const char* name, int components) {
    for (OwnUniform& uniform : g_own_uniforms) {
        const UniformShape& shape = uniform.shape;
        if (uniform.name == name && shape.components == components && !shape.integer &&
            !shape.boolean && !shape.matrix)
            return &uniform;
    }
    return nullptr;
}

// Gives the uniform these values, each as the float the shader gets.
static void give(OwnUniform* uniform, const double* values) {
    for (int i = 0; i < uniform->shape.components; ++i)
        uniform->value[i] = static_cast<double>(static_cast<float>(values[i]));
}

void camera_cursor_event(double x, double y) {
    if (g_dragging && g_cursor_known) {
        g_drag[0] += x - g_cursor[0];
        g_drag[1] += y - g_cursor[1];
    }
    g_cursor[0] = x;
    g_cursor[1] = y;
    g_cursor_known = true;
}

void camera_button_event(int button, bool pressed) {
    if (button != 0) return;
    // The UI's wish for the mouse is the last frame's: the press is over a window of it or not.
    g_dragging = pressed && !ImGui::GetIO().WantCaptureMouse;
}

// The first-person camera's step: iViewMatrix turned by the drag and the arrows, and moved
// by the keys.
static void move_first_person(const ImGuiIO& io, double dx, double dy) {
    OwnUniform* view_matrix = nullptr;
    for (OwnUniform& uniform : g_own_uniforms)
        if (uniform.name == "iViewMatrix" && uniform.shape.matrix && uniform.shape.components == 16)
            view_matrix = &uniform;
    if (!view_matrix) return;
    FirstPersonView view;
    std::copy(view_matrix->value, view_matrix->value + 16, view.matrix);
    double yaw = dx * kOrbitStep, pitch = dy * kOrbitStep, roll = 0.0;
    double forward = 0.0, right = 0.0, rise = 0.0;
    if (!io.WantCaptureKeyboard && !io.WantTextInput) {
        auto held = [&io](int key) { return io.KeysDown[key] ? 1.0 : 0.0; };
        forward = held(GLFW_KEY_W) - held(GLFW_KEY_S);
        right = held(GLFW_KEY_D) - held(GLFW_KEY_A);
        // Up and down are E and Q, as for the 3D camera: R is the workbench's rebuild key.
        rise = held(GLFW_KEY_E) - held(GLFW_KEY_Q);
        const double turn = kTurnSpeed * io.DeltaTime;
        yaw += (held(GLFW_KEY_RIGHT) - held(GLFW_KEY_LEFT)) * turn;
        pitch += (held(GLFW_KEY_UP) - held(GLFW_KEY_DOWN)) * turn;
        roll += (held(GLFW_KEY_C) - held(GLFW_KEY_Z)) * turn;
    }
    if (yaw == 0 && pitch == 0 && roll == 0 && forward == 0 && right == 0 && rise == 0) return;
    view = turn_first_person(view, yaw, pitch, roll);
    view = fly_first_person(view, forward, right, rise, io.DeltaTime);
    give(view_matrix, view.matrix);
}

void move_camera() {
    const ImGuiIO& io = ImGui::GetIO();
    // The drag's motion as the events came, press, moves and release in their order: the
    // frame's mouse state alone cannot tell a move before a release from one after it.
    const double drag_x = g_drag[0], drag_y = g_drag[1];
    g_drag[0] = g_drag[1] = 0.0;
    if (g_source_camera.empty()) return;
    const double scale_x = io.DisplayFramebufferScale.x, scale_y = io.DisplayFramebufferScale.y;
    const double dx = drag_x * scale_x;
    const double dy = -drag_y * scale_y;
    const double wheel = io.WantCaptureMouse ? 0.0 : io.MouseWheel;
    const double width = io.DisplaySize.x * scale_x, height = io.DisplaySize.y * scale_y;
    if (g_source_camera == kFirstPersonCamera) {
        move_first_person(io, dx, dy);
        return;
    }
    if (g_source_camera == "2D") {
        OwnUniform* center = float_uniform("Center", 2);
        OwnUniform* zoom = float_uniform("Zoom", 1);
        if (!center || !zoom) return;
        Camera2D camera{{center->value[0], center->value[1]}, zoom->value[0]};
        if (dx != 0 || dy != 0) camera = pan_2d(camera, dx, dy, height);
        if (wheel != 0 && io.MousePos.x != -FLT_MAX)
            camera = zoom_2d(camera, wheel, io.MousePos.x * scale_x, height - io.MousePos.y * scale_y,
                             width, height);
        give(center, camera.center);
        give(zoom, &camera.zoom);
        return;
    }
    OwnUniform* eye = float_uniform("Eye", 3);
    OwnUniform* target = float_uniform("Target", 3);
    OwnUniform* up = float_uniform("Up", 3);
    if (!eye || !target || !up) return;
    Camera3D camera;
    std::copy(eye->value, eye->value + 3, camera.eye);
    std::copy(target->value, target->value + 3, camera.target);
    std::copy(up->value, up->value + 3, camera.up);
    if (dx != 0 || dy != 0) camera = orbit_3d(camera, dx, dy);
    if (wheel != 0) camera = dolly_3d(camera, wheel);
    if (!io.WantCaptureKeyboard && !io.WantTextInput) {
        auto held = [&io](int key) { return io.KeysDown[key] ? 1.0 : 0.0; };
        const double forward = held(GLFW_KEY_W) - held(GLFW_KEY_S);
        const double right = held(GLFW_KEY_D) - held(GLFW_KEY_A);
        const double rise = held(GLFW_KEY_E) - held(GLFW_KEY_Q);
        if (forward != 0 || right != 0 || rise != 0)
            camera = fly_3d(camera, forward, right, rise, io.DeltaTime);
    }
    give(eye, camera.eye);
    give(target, camera.target);
}
