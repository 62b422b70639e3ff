// The camera commands. Each finds its camera (7201 above the range, 7203 when missing), changes
// it and rebuilds its view, which reaches the device for the current camera.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera_module.h"
#include "core/core_internal.h"
#include "display/display_state.h"
#include "platform/gfxutil/maths.h"
#include "platform/input/input.h"
#include "quillon/camera.h"
#include "quillon/vectors.h"

namespace quillon::camera {
namespace {

namespace maths = platform::gfxutil;
constexpr float kDegrees = 0.017453292f;
constexpr double kPi = 3.14159265358979323846;

// Brings an angle in degrees into [0, 360) by adding or subtracting 360 at most 100 times;
// 0 when it is still outside.
float Wrap(float angle) {
    // -90 becomes 270 and 725 becomes 5. The second loop also catches a tiny negative angle that
    // rounds to exactly 360 when 360 is added. -36001 is still -1 after 100 steps and gives 0, and
    // so does a NaN, which fails every comparison.
    for (int i = 0; i < 100 && angle < 0; ++i) angle += 360;
    for (int i = 0; i < 100 && angle >= 360; ++i) angle -= 360;
    return angle >= 0 && angle < 360 ? angle : 0;
}

// The common path of the commands that alter the view: find, change, rebuild. For a missing camera
// Find has raised the error and the change is not run. The projection matrix is not recalculated,
// so changes to range or field of view take another path.
template <typename Change>
void Changed(std::int32_t camera, Change change) {
    CameraRecord* r = Find(camera);
    if (r == nullptr) return;
    change(*r);
    Rebuild(camera, *r);
}

// The common path of the getters: a missing camera raises its error in Find and reads as 0.
template <typename Query>
float Ask(std::int32_t camera, Query query) {
    CameraRecord* r = Find(camera);
    return r ? query(*r) : 0.0f;
}

// The angles of a free-flight matrix: X = atan2(m23, m33), Y = asin(-m13), Z = atan2(m12, m11).
void ExtractAngles(CameraRecord& r) {
    const auto& m = r.freeFlightMatrix.m;
    if (std::abs(m[0][2]) > 1) {
        r.angles[0] = 0;
        r.angles[1] = m[0][2] * 90;
        r.angles[2] = 0;
        return;
    }
    // Reads the matrix as a turn about x, then y, then z. The cosine of Y is a factor of both
    // arguments of each atan2 and cancels out. A matrix for 30 degrees about y alone has m13 =
    // -0.5, which gives Y = 30 and zero for the others.
    r.angles[0] = static_cast<float>(std::atan2(m[1][2], m[2][2]) * 180 / kPi);
    r.angles[1] = static_cast<float>(std::asin(-m[0][2]) * 180 / kPi);
    r.angles[2] = static_cast<float>(std::atan2(m[0][1], m[0][0]) * 180 / kPi);
}

// A turn about one of the camera's own axes, in free flight: the angles are those before it.
void FreeFlightTurn(std::int32_t camera, int axis, float angle) {
    Changed(camera, [&](CameraRecord& r) {
        if (!r.freeFlight) {
            // Free flight starts from the view as it stands, so the first turn does not make the
            // picture jump.
            r.freeFlightMatrix = r.view;
            // Only the rotation is kept, because Rebuild puts the position in by itself; left
            // here, it would be applied twice.
            r.freeFlightMatrix.m[3][0] = r.freeFlightMatrix.m[3][1] = r.freeFlightMatrix.m[3][2] = 0;
            r.freeFlight = 1;
        }
        ExtractAngles(r);
        float radians = angle * kDegrees;
        maths::Matrix turn = axis == 0 ? maths::MatrixRotationX(radians)
                             : axis == 1 ? maths::MatrixRotationY(radians)
                                         : maths::MatrixRotationZ(radians);
        // Multiplying on the right applies the turn after the world has been brought into camera
        // space, which makes it a turn about the camera's own axes and not the world's.
        r.freeFlightMatrix = maths::MatrixMultiply(r.freeFlightMatrix, turn);
    });
}

// Steps along one of the axes that the last Rebuild stored, so the direction follows both the
// angles and free flight. With look at (1, 0, 0), a distance of 5 adds 5 to x. Down and left pass
// a negative distance along up and right.
void Move(std::int32_t camera, const float* (*direction)(const CameraRecord&), float distance) {
    Changed(camera, [&](CameraRecord& r) {
        const float* d = direction(r);
        for (int i = 0; i < 3; ++i) r.position[i] += d[i] * distance;
    });
}

// The angles that look from `from` at `to`: yaw about y, then pitch about x, in [0, 360).
void PointAngles(CameraRecord& r, float x, float y, float z) {
    double dx = x - r.position[0], dy = y - r.position[1], dz = z - r.position[2];
    // The arguments are x before z, so that 0 looks along +z and 90 degrees along +x. A target at
    // the camera's own position gives 0 for both angles.
    double yaw = std::atan2(dx, dz);
    if (yaw < 0) yaw += 2 * kPi;
    // This comes out as the horizontal distance to the target: for dx = 3 and dz = 4 it is 3 * 0.6
    // + 4 * 0.8 = 5.
    double turnedZ = dx * std::sin(yaw) + dz * std::cos(yaw);  // d turned by -yaw about y
    // A positive angle about x looks down, hence the minus. A target 5 up and 5 away gives -45,
    // stored as 315.
    double pitch = -std::atan2(dy, turnedZ);
    if (pitch < 0) pitch += 2 * kPi;
    // Wrap is still needed here, as the conversion to float can round a value just under 360 up to
    // 360.
    r.angles[0] = Wrap(static_cast<float>(pitch * 180 / kPi));
    r.angles[1] = Wrap(static_cast<float>(yaw * 180 / kPi));
    r.angles[2] = 0;
}

// Guards the vector commands, which read or write a vector only after this has found it; a missing
// one raises 7801.
bool VectorReady(std::int32_t vector) {
    if (VectorValueExists(vector)) return true;
    RaiseRuntimeError(7801);
    return false;
}

std::int32_t Current() { return State().current; }

}  // namespace

void SetCurrentCameraFieldOfView(float angle) { SetCameraFieldOfView(State().current, angle); }

// Acts on the current camera while automatic placement is on. It searches the bank directly, so it
// raises no error and leaves the last looked-up record alone.
void PlaceAutomaticCamera(float x, float y, float z, float radius) {
    CameraState& s = State();
    CameraRecord* r = s.bank.Find(s.current);
    if (!s.automatic || r == nullptr) return;
    // The backdrop is turned on once only. BackdropOff clears the same flag, so a backdrop
    // switched off earlier is not switched on again here.
    if (s.firstPlacement) {
        r->backdropOn = 1;
        s.firstPlacement = false;
    }
    r->position[0] = x;
    r->position[1] = y + radius / 2;
    // The camera stands three radii in front of the object, but never at a z above -2. For an
    // object at the origin, radius 10 gives (0, 5, -30), while radius 0.5 would give -1.5 and is
    // held at -2.
    r->position[2] = std::min(z - 3 * radius, -2.0f);
    // Rebuild ignores the angles in free flight, so the aim set below would have no effect without
    // this.
    r->freeFlight = 0;
    PointAngles(*r, x, y, z);
    Rebuild(s.current, *r);
}

}  // namespace quillon::camera

using namespace quillon::camera;

// Camera 0 is refused because Constructor sets it up. The test for an existing number must stay
// ahead of SetUpCamera, which adds a record without checking.
void MakeCamera(std::int32_t camera) {
    if (camera == 0) return RaiseRuntimeError(7205);
    if (camera < 0 || camera > kHighestCamera) return RaiseRuntimeError(7201);
    if (State().bank.Find(camera)) return RaiseRuntimeError(7202);
    SetUpCamera(camera);
}

void DeleteCamera(std::int32_t camera) {
    if (camera < 0 || camera > kHighestCamera) return RaiseRuntimeError(7201);
    if (camera == 0) return RaiseRuntimeError(7205);
    CameraRecord* r = State().bank.Find(camera);
    if (r == nullptr) return RaiseRuntimeError(7203);
    // Done before Remove, which takes the record and its target pointers out of the bank.
    ReleaseTargets(*r);
    // The remembered pointer would otherwise outlive its record.
    if (State().last == r) State().last = nullptr;
    State().bank.Remove(camera);
    // Camera 0 takes over because it cannot be deleted, and the core record is told the same
    // number.
    if (State().current == camera) {
        State().current = 0;
        if (State().core) State().core->currentCamera = 0;
    }
}

void SetCurrentCamera(std::int32_t camera) {
    // Camera 0 is accepted without a lookup; other numbers must exist, or the current camera stays
    // as it is.
    if (camera != 0 && Find(camera) == nullptr) return;
    CameraState& s = State();
    s.current = camera;
    if (s.core) s.core->currentCamera = static_cast<std::uint32_t>(camera);
    // Comes after the number is stored, so that Rebuild sends this camera's view and projection to
    // the device.
    if (CameraRecord* r = s.bank.Find(camera)) Rebuild(camera, *r);
}

// Leaves the orientation alone, so a camera in free flight stays in it.
void PositionCamera(std::int32_t camera, float x, float y, float z) {
    Changed(camera, [&](CameraRecord& r) {
        r.position[0] = x;
        r.position[1] = y;
        r.position[2] = z;
    });
}
// Sets the angles outright, in degrees and without wrapping them, and ends free flight.
void RotateCamera(std::int32_t camera, float ax, float ay, float az) {
    Changed(camera, [&](CameraRecord& r) {
        r.freeFlight = 0;
        r.angles[0] = ax;
        r.angles[1] = ay;
        r.angles[2] = az;
    });
}
// The other two angles come from the record. After free flight these are the ones stored before
// the latest turn, so the view can jump.
void RotateCameraX(std::int32_t camera, float angle) {
    Changed(camera, [&](CameraRecord& r) { r.freeFlight = 0; r.angles[0] = angle; });
}
void RotateCameraY(std::int32_t camera, float angle) {
    Changed(camera, [&](CameraRecord& r) { r.freeFlight = 0; r.angles[1] = angle; });
}
void RotateCameraZ(std::int32_t camera, float angle) {
    Changed(camera, [&](CameraRecord& r) { r.freeFlight = 0; r.angles[2] = angle; });
}
void PointCamera(std::int32_t camera, float x, float y, float z) {
    Changed(camera, [&](CameraRecord& r) {
        r.freeFlight = 0;
        PointAngles(r, x, y, z);
    });
}
void MoveCamera(std::int32_t camera, float distance) {
    Move(camera, [](const CameraRecord& r) -> const float* { return r.look; }, distance);
}
void MoveCameraUp(std::int32_t camera, float distance) {
    Move(camera, [](const CameraRecord& r) -> const float* { return r.up; }, distance);
}
void MoveCameraDown(std::int32_t camera, float distance) {
    Move(camera, [](const CameraRecord& r) -> const float* { return r.up; }, -distance);
}
void MoveCameraLeft(std::int32_t camera, float distance) {
    Move(camera, [](const CameraRecord& r) -> const float* { return r.right; }, -distance);
}
void MoveCameraRight(std::int32_t camera, float distance) {
    Move(camera, [](const CameraRecord& r) -> const float* { return r.right; }, distance);
}
// The turn is applied to the world as the camera sees it, so the scene moves the opposite way. A
// positive turn about y carries what is ahead to the right, which is the camera turning left. The
// signs in the commands below follow from the same rule.
void TurnCameraLeft(std::int32_t camera, float angle) { FreeFlightTurn(camera, 1, angle); }
void TurnCameraRight(std::int32_t camera, float angle) { FreeFlightTurn(camera, 1, -angle); }
void PitchCameraUp(std::int32_t camera, float angle) { FreeFlightTurn(camera, 0, angle); }
void PitchCameraDown(std::int32_t camera, float angle) { FreeFlightTurn(camera, 0, -angle); }
// A positive turn about z lifts the right side of the scene, which is a roll to the right, so left
// takes the minus.
void RollCameraLeft(std::int32_t camera, float angle) { FreeFlightTurn(camera, 2, -angle); }
void RollCameraRight(std::int32_t camera, float angle) { FreeFlightTurn(camera, 2, angle); }
// Matters only when the view is built from the angles; in free flight the setting is stored but
// has no effect yet.
void SetCameraRotationXYZ(std::int32_t camera) { Changed(camera, [](CameraRecord& r) { r.orderXYZ = 1; }); }
void SetCameraRotationZYX(std::int32_t camera) { Changed(camera, [](CameraRecord& r) { r.orderXYZ = 0; }); }

// The view does not depend on the ranges, so only the projection is made again.
void SetCameraRange(std::int32_t camera, float nearRange, float farRange) {
    CameraRecord* r = Find(camera);
    if (r == nullptr) return;
    r->nearRange = nearRange;
    r->farRange = farRange;
    RebuildProjection(camera, *r);
}

// The angle is kept in degrees and turned into radians by RebuildProjection.
void SetCameraFieldOfView(std::int32_t camera, float angle) {
    CameraRecord* r = Find(camera);
    if (r == nullptr) return;
    r->fieldOfView = angle;
    RebuildProjection(camera, *r);
}

void SetCameraView(std::int32_t camera, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    CameraRecord* r = Find(camera);
    // An empty or turned-round rectangle would wrap to a huge size: it changes nothing.
    if (r == nullptr || right <= left || bottom <= top || left < 0 || top < 0) return;
    // Right and bottom are edges, not sizes: 100, 50, 420, 290 gives a view of 320 by 240. Only
    // the record changes; aspect and projection stay the same.
    r->viewport = {static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                   static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top), 0, 1};
}

// The camera supplies only the colour. The clear goes to whatever target the device has set at
// that moment, and resets depth to 1, the far end.
void ClearCameraView(std::int32_t camera) {
    CameraRecord* r = Find(camera);
    if (r == nullptr || State().device == nullptr) return;
    State().device->Clear(0, nullptr, quillon::platform::gfx::kClearTarget | quillon::platform::gfx::kClearZBuffer,
                          r->backdropColour, 1.0f, 0);
}

void BackdropOn(std::int32_t camera) {
    if (CameraRecord* r = Find(camera)) r->backdropOn = 1;
}
void BackdropOff(std::int32_t camera) {
    if (CameraRecord* r = Find(camera)) {
        r->backdropOn = 0;
        // Cleared for whichever camera is named, so the first automatic placement will not turn
        // the backdrop back on.
        State().firstPlacement = false;
    }
}
void ColorBackdrop(std::int32_t camera, std::uint32_t colour) {
    CameraRecord* r = Find(camera);
    if (r == nullptr) return;
    r->backdropColour = colour;
    // Camera 0's colour is also copied to the core record; the other cameras keep theirs to
    // themselves.
    if (camera == 0 && State().core) State().core->backdropColour = colour;
}
void AutoCamOn() { State().automatic = true; }
void AutoCamOff() { State().automatic = false; }

void SetCameraClip(std::int32_t camera, std::int32_t mode, float x, float y, float z, float nx, float ny, float nz) {
    CameraRecord* r = Find(camera);
    if (r == nullptr) return;
    quillon::platform::gfx::Caps caps;
    if (State().device) caps = State().device->GetDeviceCaps();
    // With no user clip planes to be had, clipping is recorded as off whatever mode was asked for.
    if (caps.maxUserClipPlanes == 0) {
        r->clipMode = 0;
        return;
    }
    r->clipMode = mode;
    if (mode != 0) {
        // Stores the plane as its normal and an offset: the point (0, 5, 0) with normal (0, 1, 0)
        // gives 0, 1, 0, -5. Mode 0 skips this and leaves the old plane in the record.
        maths::Plane plane = maths::PlaneFromPointNormal({x, y, z}, {nx, ny, nz});
        r->clipPlane[0] = plane.a;
        r->clipPlane[1] = plane.b;
        r->clipPlane[2] = plane.c;
        r->clipPlane[3] = plane.d;
    }
}

void SetCameraToFollow(std::int32_t camera, float x, float y, float z, float angle, float distance, float height,
                       float smooth) {
    Changed(camera, [&](CameraRecord& r) {
        // A smoothing below 1 would overshoot without end (or divide by zero): 1 jumps there.
        if (!(smooth >= 1)) smooth = 1;
        double a = angle * kDegrees;
        // The place to aim for is behind the target along its angle and raised by height. For a
        // target at the origin with angle 0, distance 100 and height 20 it is (0, 20, -100).
        double ideal[3] = {x - std::sin(a) * distance, y + height, z - std::cos(a) * distance};
        double ex = ideal[0] - r.position[0], ez = ideal[2] - r.position[2];
        // Each call covers 1/smooth of the remaining way: a gap of 50 with smooth 5 moves 10, and
        // smooth 1 arrives at once.
        double heading = std::atan2(ex, ez), step = std::sqrt(ex * ex + ez * ez) / smooth;
        float newX = static_cast<float>(r.position[0] + std::sin(heading) * step);
        float newZ = static_cast<float>(r.position[2] + std::cos(heading) * step);
        float newY = static_cast<float>(r.position[1] + (ideal[1] - r.position[1]) / smooth);
        // Measured from the new position, so the camera turns to where the target will appear
        // after the move.
        float towards = static_cast<float>(std::atan2(x - newX, z - newZ) * 180 / kPi);
        float difference = towards - r.angles[1];
        // Takes the shorter way round. From 350 towards 10 the plain difference is -340, which
        // becomes 20.
        if (difference > 180) difference -= 360;
        else if (difference < -180) difference += 360;
        // Two thirds of the difference is made up per call, so the turn eases in: 350 plus 13.3
        // wraps to about 3.3.
        r.angles[1] = Wrap(r.angles[1] + difference / 1.5f);
        r.position[0] = newX;
        r.position[1] = newY;
        r.position[2] = newZ;
        for (int i = 0; i < 3; ++i) State().lastIdeal[i] = static_cast<float>(ideal[i]);
    });
}

void ControlCameraWithArrowKeys(std::int32_t camera, float moveSpeed, float turnSpeed) {
    CameraRecord* r = Find(camera);
    if (r == nullptr) return;
    // Starts with no key down, which is also what holds when there is no core record to supply a
    // window.
    std::uint8_t keys[256] = {};
    if (State().core) quillon::platform::input::ReadKeyboard(State().core->window, keys);
    constexpr int kUp = 0xC8, kDown = 0xD0, kLeft = 0xCB, kRight = 0xCD;
    // The high bit marks a key that is held. Up and down together cancel out.
    float step = (keys[kUp] & 0x80 ? moveSpeed : 0) - (keys[kDown] & 0x80 ? moveSpeed : 0);
    // Uses the look axis from before this call's turn, since the axes are renewed only by the
    // Rebuild at the end.
    for (int i = 0; i < 3; ++i) r->position[i] += r->look[i] * step;
    if (keys[kLeft] & 0x80) r->angles[1] -= turnSpeed;
    if (keys[kRight] & 0x80) r->angles[1] += turnSpeed;
    r->freeFlight = 0;
    // Pitch and roll are levelled, so from the next call on the movement stays horizontal.
    r->angles[0] = r->angles[2] = 0;
    Rebuild(camera, *r);
}

void SetCameraToObjectOrientation(std::int32_t camera, std::int32_t object) {
    CameraRecord* r = Find(camera);
    auto orientation = quillon::core::Modules().objectOrientation;
    // The function belongs to another module and may be absent; then the camera is left unchanged,
    // as it is when the call below returns false.
    if (r == nullptr || orientation == nullptr) return;
    float look[3], up[3], right[3], angles[3], flight[16];
    std::uint8_t freeFlight = 0, order = 1;
    if (!orientation(object, look, up, right, angles, &freeFlight, &order, flight)) return;
    // These copies of the axes do not last: Rebuild works them out again from the angles or the
    // free-flight matrix.
    std::copy(look, look + 3, r->look);
    std::copy(up, up + 3, r->up);
    std::copy(right, right + 3, r->right);
    std::copy(angles, angles + 3, r->angles);
    r->freeFlight = freeFlight;
    r->orderXYZ = order;
    maths::Matrix m;
    std::memcpy(m.m, flight, sizeof m.m);
    r->freeFlightMatrix = m;
    // A camera's free-flight matrix runs from world to camera, so the object's matrix is inverted
    // before Rebuild uses it.
    maths::MatrixInverse(m, &r->freeFlightMatrix);
    Rebuild(camera, *r);
}

void PositionCameraToVector(std::int32_t camera, std::int32_t vector) {
    // The camera is checked first, so when both are missing only the camera's error is raised.
    if (Find(camera) == nullptr || !VectorReady(vector)) return;
    float v[3];
    GetVector3(v, vector);
    PositionCamera(camera, v[0], v[1], v[2]);
}
void RotateCameraToVector(std::int32_t camera, std::int32_t vector) {
    if (Find(camera) == nullptr || !VectorReady(vector)) return;
    float v[3];
    GetVector3(v, vector);
    RotateCamera(camera, v[0], v[1], v[2]);
}
// The vector comes first in the arguments here, the reverse of the two commands above.
void SetVectorToCameraPosition(std::int32_t vector, std::int32_t camera) {
    CameraRecord* r = Find(camera);
    if (r == nullptr || !VectorReady(vector)) return;
    SetVector3(vector, r->position[0], r->position[1], r->position[2]);
}
void SetVectorToCameraRotation(std::int32_t vector, std::int32_t camera) {
    CameraRecord* r = Find(camera);
    if (r == nullptr || !VectorReady(vector)) return;
    SetVector3(vector, r->angles[0], r->angles[1], r->angles[2]);
}

float GetCameraX(std::int32_t camera) { return Ask(camera, [](const CameraRecord& r) { return r.position[0]; }); }
float GetCameraY(std::int32_t camera) { return Ask(camera, [](const CameraRecord& r) { return r.position[1]; }); }
float GetCameraZ(std::int32_t camera) { return Ask(camera, [](const CameraRecord& r) { return r.position[2]; }); }
// Returns the stored angle, which may lie outside 0 to 360 after RotateCamera. In free flight it
// is the one from before the latest turn.
float GetCameraAngleX(std::int32_t camera) { return Ask(camera, [](const CameraRecord& r) { return r.angles[0]; }); }
float GetCameraAngleY(std::int32_t camera) { return Ask(camera, [](const CameraRecord& r) { return r.angles[1]; }); }
float GetCameraAngleZ(std::int32_t camera) { return Ask(camera, [](const CameraRecord& r) { return r.angles[2]; }); }
float GetCameraLookX(std::int32_t camera) { return Ask(camera, [](const CameraRecord& r) { return r.look[0]; }); }
float GetCameraLookY(std::int32_t camera) { return Ask(camera, [](const CameraRecord& r) { return r.look[1]; }); }
float GetCameraLookZ(std::int32_t camera) { return Ask(camera, [](const CameraRecord& r) { return r.look[2]; }); }

// The forms without a camera number act on the current camera.
void PositionCamera(float x, float y, float z) { PositionCamera(Current(), x, y, z); }
// The current number is read anew on each call, so these forms follow SetCurrentCamera and also
// MakeCamera, which makes its new camera current.
void RotateCamera(float ax, float ay, float az) { RotateCamera(Current(), ax, ay, az); }
void RotateCameraX(float angle) { RotateCameraX(Current(), angle); }
void RotateCameraY(float angle) { RotateCameraY(Current(), angle); }
void RotateCameraZ(float angle) { RotateCameraZ(Current(), angle); }
void PointCamera(float x, float y, float z) { PointCamera(Current(), x, y, z); }
void MoveCamera(float distance) { MoveCamera(Current(), distance); }
void MoveCameraUp(float distance) { MoveCameraUp(Current(), distance); }
void MoveCameraDown(float distance) { MoveCameraDown(Current(), distance); }
void MoveCameraLeft(float distance) { MoveCameraLeft(Current(), distance); }
void MoveCameraRight(float distance) { MoveCameraRight(Current(), distance); }
void TurnCameraLeft(float angle) { TurnCameraLeft(Current(), angle); }
void TurnCameraRight(float angle) { TurnCameraRight(Current(), angle); }
void PitchCameraUp(float angle) { PitchCameraUp(Current(), angle); }
void PitchCameraDown(float angle) { PitchCameraDown(Current(), angle); }
void RollCameraLeft(float angle) { RollCameraLeft(Current(), angle); }
void RollCameraRight(float angle) { RollCameraRight(Current(), angle); }
void SetCameraRotationXYZ() { SetCameraRotationXYZ(Current()); }
void SetCameraRotationZYX() { SetCameraRotationZYX(Current()); }
void SetCameraRange(float nearRange, float farRange) { SetCameraRange(Current(), nearRange, farRange); }
void SetCameraFieldOfView(float angle) { SetCameraFieldOfView(Current(), angle); }
void SetCameraView(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    SetCameraView(Current(), left, top, right, bottom);
}
void ClearCameraView() { ClearCameraView(Current()); }
void BackdropOn() { BackdropOn(Current()); }
void BackdropOff() { BackdropOff(Current()); }
// While camera 0 is current this changes the core record's colour too.
void ColorBackdrop(std::uint32_t colour) { ColorBackdrop(Current(), colour); }
void SetCameraClip(std::int32_t mode, float x, float y, float z, float nx, float ny, float nz) {
    SetCameraClip(Current(), mode, x, y, z, nx, ny, nz);
}
void SetCameraToFollow(float x, float y, float z, float angle, float distance, float height, float smooth) {
    SetCameraToFollow(Current(), x, y, z, angle, distance, height, smooth);
}
void ControlCameraWithArrowKeys(float moveSpeed, float turnSpeed) { ControlCameraWithArrowKeys(Current(), moveSpeed, turnSpeed); }
// The single number is the object, not a camera.
void SetCameraToObjectOrientation(std::int32_t object) { SetCameraToObjectOrientation(Current(), object); }
void PositionCameraToVector(std::int32_t vector) { PositionCameraToVector(Current(), vector); }
void RotateCameraToVector(std::int32_t vector) { RotateCameraToVector(Current(), vector); }
void SetVectorToCameraPosition(std::int32_t vector) { SetVectorToCameraPosition(vector, Current()); }
void SetVectorToCameraRotation(std::int32_t vector) { SetVectorToCameraRotation(vector, Current()); }
// The getters without a number share the error path of the numbered ones, so they too give 0 if
// the current camera is missing.
float GetCameraX() { return GetCameraX(Current()); }
float GetCameraY() { return GetCameraY(Current()); }
float GetCameraZ() { return GetCameraZ(Current()); }
float GetCameraAngleX() { return GetCameraAngleX(Current()); }
float GetCameraAngleY() { return GetCameraAngleY(Current()); }
float GetCameraAngleZ() { return GetCameraAngleZ(Current()); }
float GetCameraLookX() { return GetCameraLookX(Current()); }
float GetCameraLookY() { return GetCameraLookY(Current()); }
float GetCameraLookZ() { return GetCameraLookZ(Current()); }
