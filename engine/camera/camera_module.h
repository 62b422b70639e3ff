// The camera module: its records and state, its entry points for the core's module table and
// the operations other modules call.
#pragma once

#include <cstdint>

#include "core/bank_list.h"
#include "platform/gfx/gfx.h"
#include "quillon/core.h"

namespace quillon::camera {

namespace gfx = platform::gfx;

constexpr std::int32_t kHighestCamera = 22000000;

struct CameraRecord {
    gfx::Matrix projection;
    gfx::Matrix view;
    float look[3] = {0, 0, 1};
    float up[3] = {0, 1, 0};
    float right[3] = {1, 0, 0};
    float position[3] = {0, 0, 0};
    gfx::Viewport fullViewport;
    gfx::Viewport viewport;
    std::int32_t targetImage = 0;
    std::int32_t imageType = 0;
    gfx::Texture* renderTexture = nullptr;  // counted: the camera's own reference
    gfx::Surface* renderSurface = nullptr;
    gfx::Texture* copyTexture = nullptr;    // the lockable image of type 1 (a reference of our own)
    bool framesDrawn = false;
    std::int32_t backdropOn = 0;
    std::uint32_t backdropColour = 0xFF000080u;
    std::uint8_t freeFlight = 0;
    gfx::Matrix freeFlightMatrix;
    float angles[3] = {0, 0, 0};
    float aspect = 1;
    float aspectOverride = 0;
    float fieldOfView = 45;
    float nearRange = 1.0f;
    float farRange = 3000.0f;
    std::uint8_t orderXYZ = 1;
    std::int32_t clipMode = 0;
    float clipPlane[4] = {0, 0, 0, 0};
    // A mirror camera reflects the view, which turns every triangle's winding: the passes that
    // draw for it reverse their cull direction.
    bool reverseCulling = false;
};

struct CameraState {
    core::BankList<CameraRecord> bank;
    CameraRecord* last = nullptr;  // the record last looked up
    std::int32_t current = 0;
    std::int32_t walk = -1;        // the camera of the frame's walk, -1 once it has ended
    bool automatic = true;
    bool firstPlacement = true;
    bool toImageActive = false;
    gfx::Surface* depthStencil = nullptr;  // shared by the cameras that draw into images
    std::uint32_t depthWidth = 0, depthHeight = 0;
    std::int32_t appliedClipMode = 0;
    float lastIdeal[3] = {0, 0, 0};
    gfx::Device* device = nullptr;
    CoreRecord* core = nullptr;
    std::int32_t* errorCell = nullptr;
};
CameraState& State();

void Constructor(void* displayLibrary, void* imageLibrary);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);
void RefreshD3D(int mode);

// For other modules.
void GetViewMatrix(std::int32_t camera, float* matrix);        // identity when missing
void GetProjectionMatrix(std::int32_t camera, float* matrix);  // identity when missing
CameraRecord* GetCameraRecord(std::int32_t camera);
void SetCurrentCameraFieldOfView(float angle);
void RebuildCameraView();
void PlaceAutomaticCamera(float x, float y, float z, float radius);
// The frame's walk.
void BeginCameraWalk(int skipClear);
int CameraIndex();
int NextCamera(int prepare);

// Inside the module.
CameraRecord* Find(std::int32_t camera);  // raises 7201 above the range, 7203 when missing
void Rebuild(std::int32_t camera, CameraRecord& record);  // view and, for the current camera, the device
void RebuildProjection(std::int32_t camera, CameraRecord& record);
void SetUpCamera(std::int32_t camera);
void ReleaseTargets(CameraRecord& record);
void ReleaseSharedDepth();
// Makes the camera draw into the image (the checks done); false when its target cannot be made.
bool SetCameraToImageAgain(std::int32_t camera, std::int32_t image, std::int32_t width, std::int32_t height,
                           std::int32_t type);
void Prepare(std::int32_t camera, CameraRecord& record, bool clear);
// After a display-mode change: a screen camera's target, full view and shape follow the display.
void FitToDisplay(std::int32_t camera, CameraRecord& record);

}  // namespace quillon::camera
