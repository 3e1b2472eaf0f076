/*
 * Keeps the list of cameras that have woken and converts points between world, camera, viewport
 * and screen space. A world point is turned into camera space, projected to a viewport where 0 to
 * 1 spans the picture, then scaled into the camera's pixel rectangle; the way back undoes these
 * steps in reverse. The screen size is read on each call, so a new resolution takes effect at
 * once.
 */
#include <algorithm>
#include <cmath>

#include "platform/Rendering.h"

namespace hp {
namespace {
std::vector<Camera*>& Cameras() {
    static std::vector<Camera*> v;
    return v;
}
}  // namespace

HP_REGISTER(Camera, "Camera") {
    t.Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("depth", &Camera::depth)
        .Field("rect", &Camera::rect)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("cullingMask", &Camera::cullingMask);
}

void Camera::Awake() {
    // The flag keeps a second Awake from listing the camera twice.
    if (_listed) return;
    Cameras().push_back(this);
    _listed = true;
}

void Camera::Unlist() {
    if (!_listed) return;
    std::erase(Cameras(), this);
    _listed = false;
}

void Camera::OnDestroy() { Unlist(); }
// Covers a camera destroyed without OnDestroy, which would leave a dangling pointer in the list;
// after OnDestroy this does nothing.
Camera::~Camera() { Unlist(); }

// This is the live list, so a camera waking or going away during a loop over it invalidates the
// iterators.
const std::vector<Camera*>& Camera::All() { return Cameras(); }

// The first match in order of waking wins; `depth` plays no part.
Camera* Camera::Main() {
    for (Camera* c : Cameras())
        if (c->IsActiveAndEnabled() && c->Object()->CompareTag("MainCamera")) return c;
    return nullptr;
}

Rect Camera::PixelRect() const {
    const float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
    // The edges are clamped, not the width, so a rectangle hanging over the screen is cut. With x
    // = -0.25 and width 0.5 on a 1280 pixel screen, the edges are 0 and 0.25, giving 320 pixels.
    const float x0 = std::clamp(rect.x, 0.0f, 1.0f), y0 = std::clamp(rect.y, 0.0f, 1.0f);
    const float x1 = std::clamp(rect.x + rect.width, 0.0f, 1.0f),
                y1 = std::clamp(rect.y + rect.height, 0.0f, 1.0f);
    return Rect{x0 * w, y0 * h, (x1 - x0) * w, (y1 - y0) * h};
}

float Camera::Aspect() const {
    Rect p = PixelRect();
    return p.height > 0 ? p.width / p.height : 1.0f;
}

Vec3 Camera::CameraToViewport(Vec3 c) const {
    const float aspect = Aspect();
    if (orthographic) {
        // orthographicSize is half the height of the view. With size 5 and aspect 2, halfW is 10,
        // so c.x = 5 lands at 0.5 + 5 / 20 = 0.75.
        const float halfH = orthographicSize, halfW = orthographicSize * aspect;
        return {0.5f + c.x / (2.0f * halfW), 0.5f + c.y / (2.0f * halfH), c.z};
    }
    const float t = std::tan(fieldOfView * 0.5f * kDeg2Rad);
    // A point in the camera's own plane has no projection; keep the result finite and on
    // the side it lies.
    float w = c.z;
    if (std::fabs(w) < 1e-7f) w = std::signbit(w) ? -1e-7f : 1e-7f;
    // t is half the view's height at distance 1. With a 90 degree field of view t is 1, so at
    // aspect 2 the point (10, 0, 10) lands at x = 0.5 + 10 / 40 = 0.75.
    return {0.5f + 0.5f * c.x / (w * t * aspect), 0.5f + 0.5f * c.y / (w * t), c.z};
}

// Inverse of CameraToViewport; v.z is the depth along the camera's forward axis, not the length of
// the line to the point.
Vec3 Camera::ViewportToCamera(Vec3 v) const {
    const float aspect = Aspect();
    if (orthographic) {
        return {(v.x - 0.5f) * 2.0f * orthographicSize * aspect, (v.y - 0.5f) * 2.0f * orthographicSize, v.z};
    }
    const float t = std::tan(fieldOfView * 0.5f * kDeg2Rad);
    return {(v.x * 2.0f - 1.0f) * t * aspect * v.z, (v.y * 2.0f - 1.0f) * t * v.z, v.z};
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
    const SceneObject& o = Transform();
    return CameraToViewport(o.Rotation().Inverse() * (world - o.Position()));
}

Vec3 Camera::ViewportToWorldPoint(Vec3 viewport) const {
    const SceneObject& o = Transform();
    return o.Position() + o.Rotation() * ViewportToCamera(viewport);
}

Vec3 Camera::ViewportToScreenPoint(Vec3 v) const {
    Rect p = PixelRect();
    return {p.x + v.x * p.width, p.y + v.y * p.height, v.z};
}

Vec3 Camera::ScreenToViewportPoint(Vec3 s) const {
    Rect p = PixelRect();
    // An empty rectangle gives 0 instead of a division by zero.
    return {p.width > 0 ? (s.x - p.x) / p.width : 0.0f, p.height > 0 ? (s.y - p.y) / p.height : 0.0f, s.z};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ViewportPointToRay(Vec2 v) const {
    const SceneObject& o = Transform();
    // The ray starts on the near plane, so nothing between the camera and that plane is hit. In
    // perspective its direction runs from the camera through this point, which needs a
    // nearClipPlane other than 0.
    const Vec3 onNear = o.Position() + o.Rotation() * ViewportToCamera({v.x, v.y, nearClipPlane});
    if (orthographic) return Ray(onNear, o.Forward());
    return Ray(onNear, onNear - o.Position());
}

Ray Camera::ScreenPointToRay(Vec2 s) const {
    // The depth of 0 is dropped again: ViewportPointToRay puts in the near plane's.
    Vec3 v = ScreenToViewportPoint({s.x, s.y, 0});
    return ViewportPointToRay({v.x, v.y});
}

}  // namespace hp
