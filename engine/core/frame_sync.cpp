// The frame sync: waits for the frame interval, lets the modules update, presents what was
// drawn since the last one, begins the next scene and renders every camera.
#include "core_internal.h"
#include "platform/window/window.h"

namespace quillon::core {
namespace {

FrameState frame;

// Closes and presents the scene opened by the previous call, then opens the next. With no scene
// open it only begins one.
void DisplayStep() {
    ModuleTable& t = Modules();
    if (frame.sceneOpen) {
        if (t.displayEndScene) t.displayEndScene();
        // The flag holds back the present alone; the scene is still ended and a new one begun.
        if (frame.presentEnabled && t.displayPresent) t.displayPresent();
    }
    frame.sceneOpen = true;
    if (t.displayBeginScene) t.displayBeginScene();
    if (t.spritesRestoreBackdrop) t.spritesRestoreBackdrop();
}

// The pass counter lives in the core record, where the modules can read which pass they are
// drawing.
void RunCameraPasses() {
    ModuleTable& t = Modules();
    CoreRecord& r = Record();
    for (r.cameraPass = 0; r.cameraPass < r.cameraPassCount; ++r.cameraPass) {
        if (t.objectsPreDraw) t.objectsPreDraw();
        if (t.worldDraw) t.worldDraw();
        if (t.cameraPass) t.cameraPass();
        if (t.outsideAUpdate) t.outsideAUpdate();
        if (t.matrixDraw) t.matrixDraw(0);
        if (t.objectsDraw) t.objectsDraw();
        if (t.particlesDraw) t.particlesDraw();
        if (t.objectsDrawTransparent) t.objectsDrawTransparent();
        if (t.objectsPostDraw) t.objectsPostDraw();
        if (t.matrixDraw) t.matrixDraw(1);
        if (t.objectsDrawOverlay) t.objectsDrawOverlay();
    }
}

// Without a begin-walk hook nothing is rendered, and both counters keep their old values.
void WalkCameras(bool mainView) {
    ModuleTable& t = Modules();
    if (!t.cameraBeginWalk) return;
    CoreRecord& r = Record();
    r.polygonCount = 0;
    r.drawCallCount = 0;
    if (t.objectsBeginWalk) t.objectsBeginWalk();
    t.cameraBeginWalk(mainView ? 0 : 1);
    for (;;) {
        bool prepareNext = true;
        bool rendered = true;
        // Cameras 0 to 31 follow their mask bits; a clear bit for the next camera also tells
        // the camera module not to prepare it.
        std::uint32_t n = static_cast<std::uint32_t>(t.cameraIndex ? t.cameraIndex() : 0) + 1;
        // n is the camera's index plus one. With mask 5, camera 0 gives n = 1: bit 0 is set, so it
        // renders; bit 1 is clear, so the next is not prepared. For camera 31 the remainder wraps
        // to bit 0, keeping the shift below 32. From camera 32 on the mask is not consulted.
        if (n <= 32) {
            if (!(frame.cameraMask & (1u << (n - 1)))) rendered = false;
            if (!(frame.cameraMask & (1u << (n % 32)))) prepareNext = false;
        }
        if (rendered) RunCameraPasses();
        // A nonzero answer ends the walk; without the hook one camera is handled.
        if (!t.cameraNext || t.cameraNext(prepareNext ? 1 : 0) != 0) break;
    }
}

}  // namespace

FrameState& Frame() { return frame; }

void FrameSync() {
    ModuleTable& t = Modules();
    std::uint32_t now = platform::MillisecondClock();
    // The unsigned difference stays right when the clock wraps. Too early a call drops the frame
    // instead of waiting, before input is read.
    if (frame.minimumGap > 0 && now - frame.lastFrameTime < frame.minimumGap) return;
    if (frame.frameInterval > 0) {
        while (platform::MillisecondClock() - frame.lastFrameTime < frame.frameInterval) {
            // Messages are pumped during the wait, and a quit abandons the frame.
            if (PumpMessages() == 1) return;
        }
    } else {
        RunPerPassHooks();
    }
    if (t.inputFrame) t.inputFrame();
    // The clock is read again after the wait, so the next interval starts here and not at entry.
    frame.lastFrameTime = platform::MillisecondClock();

    if (!State().drawingEnabled) return;
    bool mainView = (frame.cameraMask & 1u) != 0;
    if (mainView) {
        if (t.worldPreFrame) t.worldPreFrame();
        if (t.objectsPreFrame) t.objectsPreFrame();
        if (t.spritesSaveBackdrop) t.spritesSaveBackdrop();
        // With the present before the cameras, sprites drawn here land on top of the scene about
        // to close; those drawn after the display step lie under what the cameras draw next.
        if (!frame.spritesFirst && t.spritesDraw) t.spritesDraw();
        if (frame.presentBeforeCameras) DisplayStep();
        if (frame.spritesFirst && t.spritesDraw) t.spritesDraw();
    }
    WalkCameras(mainView);
    // With camera 0 masked out, no scene is ended or presented.
    if (!mainView) return;
    if (!frame.presentBeforeCameras) DisplayStep();
    if (t.worldPostFrame) t.worldPostFrame();
    if (t.objectsPostFrame) t.objectsPostFrame();
}

}  // namespace quillon::core

using quillon::core::Frame;

void PresentFrame() {
    quillon::core::FrameSync();
    PumpMessages();
    quillon::core::RunPerPassHooks();
    // Set after the sync, so the first call following EnableManualPresent syncs with presenting
    // off and later ones present.
    Frame().presentEnabled = true;
}

void PresentFrameNoPump() {
    quillon::core::FrameSync();
    Frame().presentEnabled = true;
}

// Stops IdleStep from syncing frames by itself and the pump from sleeping a millisecond each time.
void EnableManualPresent() {
    quillon::core::State().automaticRefresh = false;
    quillon::core::State().sleepAfterPump = false;
    Frame().presentEnabled = false;
}

void DisableManualPresent() {
    quillon::core::State().automaticRefresh = true;
    quillon::core::State().sleepAfterPump = true;
    Frame().presentEnabled = true;
}

void SetFrameRateLimit(std::int32_t rate) {
    if (rate > 0) {
        // Whole milliseconds: a rate of 60 gives 15, and one above 900 gives 0, which means no
        // wait.
        Frame().frameInterval = static_cast<std::uint32_t>(900 / rate);
        Frame().minimumGap = 0;
    } else if (rate < 0) {
        Frame().frameInterval = 0;
        // A negative rate is a gap in milliseconds: -20 makes FrameSync skip calls less than 20 ms
        // after the last frame. Negating in 64 bits keeps the lowest 32-bit value from
        // overflowing.
        Frame().minimumGap = static_cast<std::uint32_t>(-static_cast<std::int64_t>(rate));
    } else {
        Frame().frameInterval = Frame().minimumGap = 0;
    }
}

void PresentBeforeCameras() { Frame().presentBeforeCameras = true; }
void PresentAfterCameras() { Frame().presentBeforeCameras = false; }
void SpritesUnderScene() { Frame().spritesFirst = true; }
void SpritesOverScene() { Frame().spritesFirst = false; }
void SetCameraMask(std::uint32_t mask) { Frame().cameraMask = mask; }
