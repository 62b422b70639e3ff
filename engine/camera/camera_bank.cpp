// The cameras: records, their view and projection, the set-up of a new camera, the module's
// entry points and the operations other modules call.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "camera_module.h"
#include "core/core_internal.h"
#include "display/display_state.h"
#include "platform/gfxutil/maths.h"

namespace quillon::camera {
namespace {

namespace maths = platform::gfxutil;

constexpr float kDegrees = 0.017453292f;
// The one state shared by the whole module, reached elsewhere through State(). Its bank owns the
// records, so the plain pointers to them hold only while the camera exists.
CameraState state;

maths::Vector3 Basis(const maths::Matrix& m, float x, float y, float z) {
    return maths::TransformNormal(maths::Vector3{x, y, z}, m);
}

void Put(float* out, const maths::Vector3& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

}  // namespace

CameraState& State() { return state; }

// Looks a camera up for a command and remembers it in state.last, which RebuildCameraView uses. A
// failed lookup leaves state.last as it was. A negative number passes the range test and ends in
// 7203 unless the bank holds it.
CameraRecord* Find(std::int32_t camera) {
    if (camera > kHighestCamera) {
        RaiseRuntimeError(7201);
        return nullptr;
    }
    CameraRecord* record = state.bank.Find(camera);
    if (record == nullptr) RaiseRuntimeError(7203);
    state.last = record ? record : state.last;
    return record;
}

// An aspectOverride of 0 means none is set, and the record's own aspect is used. For a camera that
// is not current the matrix only waits in the record until Rebuild sends it.
void RebuildProjection(std::int32_t camera, CameraRecord& r) {
    float aspect = r.aspectOverride != 0 ? r.aspectOverride : r.aspect;
    r.projection = maths::MatrixPerspectiveFovLH(r.fieldOfView * kDegrees, aspect, r.nearRange, r.farRange);
    if (camera == state.current && state.device) state.device->SetTransform(gfx::kTransformProjection, r.projection);
}

void Rebuild(std::int32_t camera, CameraRecord& r) {
    maths::Vector3 position{r.position[0], r.position[1], r.position[2]};
    if (r.freeFlight) {
        maths::Matrix inverse = r.freeFlightMatrix;
        maths::MatrixInverse(r.freeFlightMatrix, &inverse);
        // The free-flight matrix turns world directions into camera directions, so its inverse
        // gives the camera's axes in the world.
        Put(r.look, Basis(inverse, 0, 0, 1));
        Put(r.up, Basis(inverse, 0, 1, 0));
        Put(r.right, Basis(inverse, 1, 0, 0));
        // The translation comes first: the world is moved until the camera is at the origin, then
        // turned.
        r.view = maths::MatrixMultiply(maths::MatrixTranslation(-position.x, -position.y, -position.z), r.freeFlightMatrix);
    } else {
        maths::Matrix x = maths::MatrixRotationX(r.angles[0] * kDegrees), y = maths::MatrixRotationY(r.angles[1] * kDegrees),
                      z = maths::MatrixRotationZ(r.angles[2] * kDegrees);
        // The leftmost matrix acts first, so the order matters once two angles are set. With
        // angles (90, 90, 0), XYZ ends looking along (0, -1, 0) and ZYX along (1, 0, 0).
        maths::Matrix rotation = r.orderXYZ ? maths::MatrixMultiply(maths::MatrixMultiply(x, y), z)
                                            : maths::MatrixMultiply(maths::MatrixMultiply(z, y), x);
        Put(r.look, Basis(rotation, 0, 0, 1));
        Put(r.up, Basis(rotation, 0, 1, 0));
        Put(r.right, Basis(rotation, 1, 0, 0));
        maths::Matrix view;
        // The axes go into the columns, which transposes the camera's rotation and so inverts it,
        // as a view needs.
        for (int i = 0; i < 3; ++i) {
            view.m[i][0] = r.right[i];
            view.m[i][1] = r.up[i];
            view.m[i][2] = r.look[i];
            view.m[i][3] = 0;
        }
        maths::Vector3 right{r.right[0], r.right[1], r.right[2]}, up{r.up[0], r.up[1], r.up[2]},
            look{r.look[0], r.look[1], r.look[2]};
        // The position is measured along each axis and negated. A camera at (0, 0, -10) looking
        // along +z gets 10 here for z, so the world's origin lies 10 in front of it.
        view.m[3][0] = -maths::Dot(right, position);
        view.m[3][1] = -maths::Dot(up, position);
        view.m[3][2] = -maths::Dot(look, position);
        view.m[3][3] = 1;
        r.view = view;
    }
    // The projection is sent as well, so making another camera current needs only this call.
    if (camera == state.current && state.device) {
        state.device->SetTransform(gfx::kTransformView, r.view);
        state.device->SetTransform(gfx::kTransformProjection, r.projection);
    }
}

// Adds the record without looking for a duplicate: the caller must know that the number is free.
// The new camera also becomes the current one.
void SetUpCamera(std::int32_t camera) {
    state.bank.Add(camera, std::make_unique<CameraRecord>());
    // Numbers in ascending order, so that the walk goes up through them.
    std::vector<std::pair<std::int32_t, std::unique_ptr<CameraRecord>>> sorted;
    // Only the owning pointers move, so the records keep their addresses and state.last stays
    // valid through the sort.
    for (auto& node : state.bank) sorted.emplace_back(node.key, std::move(node.record));
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    state.bank.Clear();
    for (auto& [key, record] : sorted) state.bank.Add(key, std::move(record));
    CameraRecord* record = state.bank.Find(camera);
    gfx::Viewport viewport;
    if (camera == 0 || state.bank.Find(0) == nullptr) {
        if (state.device) state.device->GetViewport(&viewport);
    } else {
        viewport = state.bank.Find(0)->viewport;
    }
    if (state.core) {
        viewport.width = static_cast<std::uint32_t>(std::max(state.core->displayWidth, 1));
        viewport.height = static_cast<std::uint32_t>(std::max(state.core->displayHeight, 1));
        viewport.minZ = 0;
        viewport.maxZ = 1;
    }
    // Keeps the division for the aspect away from zero: a viewport of 0 by 600 becomes 1 by 1,
    // with aspect 1.
    if (viewport.width == 0 || viewport.height == 0) viewport.width = viewport.height = 1;
    std::uint32_t fieldOfViewBits = 0x4277D93Au;  // 61.962135 degrees
    std::memcpy(&record->fieldOfView, &fieldOfViewBits, 4);
    record->fullViewport = record->viewport = {0, 0, viewport.width, viewport.height, viewport.minZ, viewport.maxZ};
    record->aspect = static_cast<float>(viewport.width) / static_cast<float>(viewport.height);
    // Must be set before the two rebuilds below, which send matrices to the device only for the
    // current camera.
    state.current = camera;
    if (state.core) state.core->currentCamera = static_cast<std::uint32_t>(camera);
    RebuildProjection(camera, *record);
    if (camera >= 1) {
        record->backdropOn = 1;
        record->backdropColour = 0xFF008000u;
    }
    Rebuild(camera, *record);
}

void Constructor(void* /*displayLibrary*/, void* /*imageLibrary*/) {
    state.device = display::GetDisplayDevice();
    if (state.device == nullptr) ShowRuntimeErrorMessage("Failed to access D3D for camera DLL");
    state.bank.Clear();
    state.current = 0;
    state.walk = -1;
    state.firstPlacement = true;
    state.automatic = true;
    SetUpCamera(0);
    if (state.core) state.core->currentCamera = 0;
}

// The targets are released while the records that point to them still exist; only then is the bank
// emptied.
void Destructor() {
    for (auto& node : state.bank) ReleaseTargets(*node.record);
    ReleaseSharedDepth();
    state.bank.Clear();
    state.last = nullptr;
    state.device = nullptr;
}

void SetErrorHandler(void* cell) { state.errorCell = static_cast<std::int32_t*>(cell); }

void PassCoreData(void* record) {
    state.core = static_cast<CoreRecord*>(record);
    if (state.core) state.core->currentCamera = static_cast<std::uint32_t>(state.current);
    // The camera 0 set up before the core record was here takes the display's size now.
    if (CameraRecord* zero = state.bank.Find(0); zero && state.core && state.core->displayWidth > 0) {
        // Camera 0 counts as current during the two rebuilds so that its matrices reach the
        // device, then the former number returns.
        std::int32_t current = state.current;
        gfx::Viewport v{0, 0, static_cast<std::uint32_t>(state.core->displayWidth),
                        static_cast<std::uint32_t>(state.core->displayHeight), 0, 1};
        zero->fullViewport = zero->viewport = v;
        zero->aspect = static_cast<float>(v.width) / static_cast<float>(v.height);
        state.current = 0;
        RebuildProjection(0, *zero);
        Rebuild(0, *zero);
        state.current = current;
    }
}

// Cameras, their settings and their images survive a display reset: the render surfaces go
// with the old device and are made again on the new one.
// A camera drawing to the screen follows a new display size: its target is the whole new
// display, a view that filled the old one fills the new one, and the shape of the picture
// follows the display unless the game set it.
void FitToDisplay(std::int32_t camera, CameraRecord& r) {
    if (state.core == nullptr) return;
    auto width = static_cast<std::uint32_t>(std::max(state.core->displayWidth, 1));
    auto height = static_cast<std::uint32_t>(std::max(state.core->displayHeight, 1));
    const gfx::Viewport& old = r.fullViewport;
    if (old.width == width && old.height == height) return;
    // Worked out before fullViewport is overwritten, because old refers to that same field. On a
    // change from 800x600 to 1024x768, a view of 0, 0, 800, 600 grows with the display, while one
    // of 100, 100, 200, 200 stays.
    bool filled = r.viewport.x == old.x && r.viewport.y == old.y && r.viewport.width == old.width &&
                  r.viewport.height == old.height;
    r.fullViewport = {0, 0, width, height, 0, 1};
    if (filled) r.viewport = r.fullViewport;
    r.aspect = static_cast<float>(width) / static_cast<float>(height);
    RebuildProjection(camera, r);
}

// Mode 0 lets go of the surfaces before the reset and mode 1 makes them again afterwards; other
// modes do nothing.
void RefreshD3D(int mode) {
    if (mode == 0) {
        for (auto& node : state.bank) ReleaseTargets(*node.record);
        ReleaseSharedDepth();
        return;
    }
    if (mode != 1) return;
    // Fetched first, since the rebuilds below send their matrices through this pointer.
    state.device = display::GetDisplayDevice();
    for (auto& node : state.bank) {
        CameraRecord& r = *node.record;
        if (r.targetImage == 0) FitToDisplay(node.key, r);
        if (r.targetImage != 0) {
            std::int32_t image = r.targetImage;
            // Cleared so that the record names no image while its target is made again; the
            // number, size and type are passed on from the old settings.
            r.targetImage = 0;
            SetCameraToImageAgain(node.key, image, static_cast<std::int32_t>(r.fullViewport.width),
                                  static_cast<std::int32_t>(r.fullViewport.height), r.imageType);
        }
    }
    if (CameraRecord* current = state.bank.Find(state.current)) Rebuild(state.current, *current);
}

// Searches the bank directly, so a missing camera raises no error and state.last is untouched. The
// caller's array must hold 16 floats.
void GetViewMatrix(std::int32_t camera, float* matrix) {
    CameraRecord* r = state.bank.Find(camera);
    gfx::Matrix m = r ? r->view : gfx::Matrix{};
    std::memcpy(matrix, m.m, sizeof m.m);
}

void GetProjectionMatrix(std::int32_t camera, float* matrix) {
    CameraRecord* r = state.bank.Find(camera);
    gfx::Matrix m = r ? r->projection : gfx::Matrix{};
    std::memcpy(matrix, m.m, sizeof m.m);
}

CameraRecord* GetCameraRecord(std::int32_t camera) { return state.bank.Find(camera); }

// For a module that has changed the record last found by Find. The bank is walked because Rebuild
// also needs the camera's number, to tell whether it is the current one.
void RebuildCameraView() {
    for (auto& node : state.bank) {
        if (node.record.get() == state.last) Rebuild(node.key, *node.record);
    }
}

}  // namespace quillon::camera
