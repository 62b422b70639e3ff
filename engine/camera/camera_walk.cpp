// The frame's camera walk (each camera prepared in ascending order: its target, view,
// projection, viewport, clip plane and clear) and cameras that draw into images.
#include <algorithm>
#include <cstring>

#include "camera_module.h"
#include "display/display_state.h"
#include "images/image_module.h"
#include "platform/gfxutil/maths.h"
#include "quillon/camera.h"

namespace quillon::camera {
namespace {

namespace maths = platform::gfxutil;

// The depth formats a camera's image may use, in order of preference.
constexpr std::uint32_t kDepthCandidates[] = {75, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 40, 41, 50, 51,
                                              52, 60, 61, 62, 63, 64, 70, 71, 73, 80, 77, 79};

// Asks the display interface about each candidate together with the back buffer's format and takes
// the first accepted. A result of 0 means no interface, no device or no match, and CoverWithDepth
// treats it as a failure.
std::uint32_t DepthFormat() {
    gfx::Interface* d3d = display::GetDisplayInterface();
    CameraState& s = State();
    if (d3d == nullptr || s.device == nullptr) return 0;
    std::uint32_t displayFormat = s.device->Parameters().backBufferFormat;
    for (std::uint32_t format : kDepthCandidates) {
        if (!gfx::Failed(d3d->CheckDeviceFormat(0, displayFormat, gfx::kUsageDepthStencil, gfx::kResourceSurface, format))) {
            return format;
        }
    }
    return 0;
}

// The shared depth-stencil surface covers every camera's image: made again, at the larger of
// each side, when a new image is wider or taller.
bool CoverWithDepth(std::uint32_t width, std::uint32_t height) {
    CameraState& s = State();
    if (s.depthStencil && width <= s.depthWidth && height <= s.depthHeight) return true;
    // Each side grows on its own and never shrinks: with 512 by 256 held, a request for 256 by 512
    // makes a surface of 512 by 512 that fits both images.
    std::uint32_t w = std::max(width, s.depthWidth), h = std::max(height, s.depthHeight);
    std::uint32_t format = DepthFormat();
    gfx::Surface* made = nullptr;
    // The new surface is made before the old one is released, so a failure leaves the old surface
    // and its recorded size in use.
    if (format == 0 || gfx::Failed(s.device->CreateDepthStencilSurface(w, h, format, 0, 0, false, &made))) return false;
    if (s.depthStencil) s.depthStencil->Release();
    s.depthStencil = made;
    s.depthWidth = w;
    s.depthHeight = h;
    return true;
}

gfx::Surface* BackBuffer() {
    CameraState& s = State();
    return s.core ? static_cast<gfx::Surface*>(s.core->backBuffer) : nullptr;
}

// Puts the screen's own targets back after cameras drew into images.
void RestoreScreen() {
    CameraState& s = State();
    // Does nothing unless Prepare has bound an image since the last restore, so consecutive screen
    // cameras cost no target changes.
    if (!s.toImageActive || s.device == nullptr) return;
    if (gfx::Surface* back = BackBuffer()) s.device->SetRenderTarget(0, back);
    s.device->SetDepthStencilSurface(s.core ? static_cast<gfx::Surface*>(s.core->depthSurface) : nullptr);
    s.toImageActive = false;
}

// Type 1: the frame the camera drew last goes into its lockable image, opaque black keyed out
// (0xFF000000 becomes 0x00000000).
void CopyLastFrame(CameraRecord& r) {
    // Until Prepare has marked a first frame the surface holds nothing worth copying. The image
    // therefore trails the camera by one drawing.
    if (r.copyTexture == nullptr || r.renderSurface == nullptr || !r.framesDrawn) return;
    gfx::LockedRect from, to;
    if (gfx::Failed(r.renderSurface->Lock(&from, nullptr, gfx::kLockReadOnly))) return;
    if (gfx::Failed(r.copyTexture->LockRect(0, &to, nullptr, 0))) {
        // The first lock is already held here and must be given back before leaving.
        r.renderSurface->Unlock();
        return;
    }
    gfx::SurfaceDesc desc = r.renderSurface->Desc();
    for (std::uint32_t y = 0; y < desc.height; ++y) {
        // Rows are found through each side's own pitch, which may be larger than width * 4 and may
        // differ between the two.
        const auto* source = static_cast<const std::uint8_t*>(from.bits) + static_cast<std::size_t>(y) * static_cast<std::size_t>(from.pitch);
        auto* target = static_cast<std::uint8_t*>(to.bits) + static_cast<std::size_t>(y) * static_cast<std::size_t>(to.pitch);
        for (std::uint32_t x = 0; x < desc.width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, source + x * 4, 4);
            // The top byte of an X8 pixel carries no meaning, so it is made opaque before the key
            // test. 0x12000000 becomes 0xFF000000 and then 0, while 0x00FF0000 becomes opaque red,
            // 0xFFFF0000.
            if (desc.format == gfx::kX8R8G8B8) pixel |= 0xFF000000u;
            if (pixel == 0xFF000000u) pixel = 0;
            std::memcpy(target + x * 4, &pixel, 4);
        }
    }
    r.copyTexture->UnlockRect(0);
    r.renderSurface->Unlock();
}

}  // namespace

// Gives back the camera's own references and nulls them, so a second call does nothing.
// targetImage stays set, but Prepare also tests renderSurface and sends such a camera to the
// screen.
void ReleaseTargets(CameraRecord& r) {
    if (r.renderSurface) r.renderSurface->Release();
    if (r.renderTexture) r.renderTexture->Release();
    if (r.copyTexture) r.copyTexture->Release();
    r.renderSurface = nullptr;
    r.renderTexture = nullptr;
    r.copyTexture = nullptr;
    r.framesDrawn = false;
}

void ReleaseSharedDepth() {
    CameraState& s = State();
    if (s.depthStencil) s.depthStencil->Release();
    s.depthStencil = nullptr;
    // The size goes with the surface, so that the next CoverWithDepth measures by the new image
    // alone.
    s.depthWidth = s.depthHeight = 0;
}

// Gives a camera an image target even when it already has one. The target, the copy and the depth
// cover are all obtained before the record is touched, so a false result leaves the camera drawing
// where it did.
bool SetCameraToImageAgain(std::int32_t camera, std::int32_t image, std::int32_t width, std::int32_t height,
                           std::int32_t type) {
    CameraState& s = State();
    CameraRecord* r = s.bank.Find(camera);
    gfx::Caps caps;
    if (s.device) caps = s.device->GetDeviceCaps();
    // The order of the tests matters: the limits are filled in only when there is a device, and
    // the sizes must be known to be positive before they are cast to unsigned.
    if (r == nullptr || s.device == nullptr || width < 1 || height < 1 ||
        static_cast<std::uint32_t>(width) > caps.maxTextureWidth || static_cast<std::uint32_t>(height) > caps.maxTextureHeight) {
        return false;
    }
    std::uint32_t w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    std::uint32_t backFormat = s.device->Parameters().backBufferFormat;
    // The target first: nothing changes when it cannot be made.
    gfx::Texture* target = nullptr;
    gfx::Texture* copy = nullptr;
    // Type 1 draws into a private target and has a separate image that CopyLastFrame fills. The
    // other types draw straight into the bank's image, with an alpha channel for type 2 and in the
    // back buffer's format otherwise.
    if (type == 1) {
        if (gfx::Failed(s.device->CreateTexture(w, h, 0, gfx::kUsageRenderTarget, backFormat, gfx::kPoolDefault, &target))) return false;
        copy = images::MakeImageInFormat(image, width, height, 0, gfx::kA8R8G8B8);
        if (copy == nullptr) {
            target->Release();
            return false;
        }
        copy->AddRef();  // the image bank owns it; the camera keeps its own reference
    } else {
        target = images::MakeRenderTargetImage(image, width, height, type == 2 ? gfx::kA8R8G8B8 : backFormat);
        if (target == nullptr) return false;
        target->AddRef();  // the image bank owns it; the camera keeps its own reference
    }
    if (!CoverWithDepth(w, h)) {
        // Only the references taken above are dropped; the record still holds its earlier targets.
        target->Release();
        if (copy) copy->Release();
        return false;
    }
    // This also resets framesDrawn, so the first Prepare on the new target copies nothing into the
    // image.
    ReleaseTargets(*r);
    r->renderTexture = target;
    // The surface is held apart from its texture, and ReleaseTargets releases the two separately.
    target->GetSurfaceLevel(0, &r->renderSurface);
    r->copyTexture = copy;
    r->targetImage = image;
    r->imageType = type;
    r->fullViewport = {0, 0, w, h, 0, 1};
    r->viewport = {0, 0, w, h, 0, 1};
    return true;
}

// Sets the device up for one camera. The target comes before the viewport, because the viewport is
// limited by the target's size, and the clear comes last because it acts on the target and
// viewport then in force.
void Prepare(std::int32_t camera, CameraRecord& r, bool clear) {
    CameraState& s = State();
    gfx::Device* d = s.device;
    if (d == nullptr) return;
    gfx::Surface* target = BackBuffer();
    if (r.targetImage != 0 && r.renderSurface) {
        // The copy has to happen before the clear below wipes the previous frame.
        if (r.imageType == 1) CopyLastFrame(r);
        d->SetRenderTarget(0, r.renderSurface);
        d->SetDepthStencilSurface(s.depthStencil);
        s.toImageActive = true;
        target = r.renderSurface;
        r.framesDrawn = true;
    } else {
        RestoreScreen();
    }
    // View and projection of this camera, whichever is current.
    gfx::Matrix view = r.view;
    r.reverseCulling = false;
    if (r.clipMode != 0) {
        d->SetClipPlane(0, r.clipPlane);
        d->SetRenderState(gfx::kRsClipPlaneEnable, 1);
        if (r.clipMode == 2) {
            // The reflection is applied before the view, so the world is mirrored in the plane and
            // then seen by the camera: with plane (0, 1, 0, 0) a point at y = 3 is seen at y = -3.
            // Only the local matrix changes; r.view stays unmirrored. Mirroring flips the winding
            // of triangles, hence reverseCulling.
            view = maths::MatrixMultiply(maths::MatrixReflect({r.clipPlane[0], r.clipPlane[1], r.clipPlane[2], r.clipPlane[3]}), view);
            r.reverseCulling = true;
        }
        // Remembered across cameras, so that the next one without a clip plane switches clipping
        // off once.
        s.appliedClipMode = r.clipMode;
    } else if (s.appliedClipMode != 0) {
        d->SetRenderState(gfx::kRsClipPlaneEnable, 0);
        s.appliedClipMode = 0;
    }
    d->SetTransform(gfx::kTransformView, view);
    d->SetTransform(gfx::kTransformProjection, r.projection);
    // The viewport, kept inside the target.
    gfx::Viewport v = r.viewport;
    if (target) {
        gfx::SurfaceDesc desc = target->Desc();
        // The corner is limited first, which leaves at least one pixel for the size. On a target
        // 640 wide, x = 600 with width 200 is cut to width 40, and x = 700 becomes x = 639 with
        // width 1.
        v.x = std::min(v.x, desc.width - 1);
        v.y = std::min(v.y, desc.height - 1);
        v.width = std::min(v.width, desc.width - v.x);
        v.height = std::min(v.height, desc.height - v.y);
    }
    d->SetViewport(v);
    if (clear) {
        // Without a backdrop the colour is kept, so the camera draws over what the target already
        // shows, with fresh depth and stencil.
        std::uint32_t flags = gfx::kClearZBuffer | gfx::kClearStencil | (r.backdropOn ? gfx::kClearTarget : 0u);
        d->Clear(0, nullptr, flags, r.backdropColour, 1.0f, 0);
    }
    (void)camera;
}

// Starts the walk and prepares camera 0; NextCamera then moves it on until it returns 1. Without a
// camera 0 the walk stands at -1, and NextCamera begins with the lowest camera there is.
void BeginCameraWalk(int skipClear) {
    CameraState& s = State();
    CameraRecord* zero = s.bank.Find(0);
    s.walk = zero ? 0 : -1;
    if (s.core) s.core->renderCamera = static_cast<std::uint32_t>(s.walk < 0 ? 0 : s.walk);
    if (zero) Prepare(0, *zero, skipClear == 0);
}

int CameraIndex() { return State().walk; }

int NextCamera(int prepare) {
    CameraState& s = State();
    // A camera that drew into an image gives every level of its picture the new frame.
    if (CameraRecord* drawn = s.bank.Find(s.walk); drawn && drawn->renderTexture && drawn->framesDrawn) {
        drawn->renderTexture->GenerateMipSubLevels();
    }
    for (auto& node : s.bank) {
        // The place in the walk is kept as a camera number, not an iterator, and the bank must
        // iterate in ascending order. With cameras 0, 2 and 5 the calls give 2, then 5, then the
        // end.
        if (node.key > s.walk) {
            s.walk = node.key;
            if (s.core) s.core->renderCamera = static_cast<std::uint32_t>(s.walk);
            if (prepare) Prepare(node.key, *node.record, true);
            return 0;
        }
    }
    // The end of the walk: the screen's targets return first, then camera 0's full viewport and
    // unmirrored view, so later drawing does not inherit the last camera's settings.
    RestoreScreen();
    s.walk = -1;
    if (CameraRecord* zero = s.bank.Find(0); zero && s.device) {
        s.device->SetViewport(zero->fullViewport);
        s.device->SetTransform(gfx::kTransformView, zero->view);
        s.device->SetTransform(gfx::kTransformProjection, zero->projection);
    }
    if (s.device && s.appliedClipMode != 0) s.device->SetRenderState(gfx::kRsClipPlaneEnable, 0);
    s.appliedClipMode = 0;
    return 1;
}

}  // namespace quillon::camera

using namespace quillon::camera;

// The first assignment of an image to a camera. The image number is checked only here;
// SetCameraToImageAgain takes it as given and reports failure by its result instead of an error.
void SetCameraToImage(std::int32_t camera, std::int32_t image, std::int32_t width, std::int32_t height, std::int32_t type) {
    CameraRecord* r = Find(camera);
    if (r == nullptr) return;
    if (image < 1 || image > 22000000) return RaiseRuntimeError(501);
    if (r->targetImage != 0) return;  // already drawing into an image
    if (!SetCameraToImageAgain(camera, image, width, height, type)) {
        RaiseRuntimeError(500);
        ShowRuntimeErrorMessage("Failed to create new image");
    }
}
