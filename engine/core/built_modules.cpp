// The modules built into this engine. Each module's entry points are added here as the
// module is built; a module that is not listed stays null and is skipped by the core.
#include "core_internal.h"
#include "animation/animation_module.h"
#include "display/display_state.h"
#include "bitmaps/bitmap_module.h"
#include "camera/camera_module.h"
#include "drawing/drawing_module.h"
#include "files/files_module.h"
#include "ftp/ftp_module.h"
#include "multiplayer/multiplayer_module.h"
#include "images/image_module.h"
#include "input/input_module.h"
#include "lights/lights_module.h"
#include "memblocks/memblock_module.h"
#include "quillon/drawing.h"
#include "music/music_module.h"
#include "objects/object_module.h"
#include "objects/render_manager.h"
#include "sound/sound_module.h"
#include "sprites/sprite_module.h"
#include "system/system_module.h"
#include "text/text_module.h"
#include "vectors/vectors_module.h"

namespace quillon::core {

// Expects a freshly reset table: SetUpCoreRecord assigns an empty ModuleTable just before the
// call, so a slot that no line below assigns stays null. That is the case for the matrix, world
// and particles entries. The outside entries are filled afterwards by LookUpOutsideModules.
void FillModuleTable(ModuleTable& t) {
    // Display has slots of its own instead of a ModuleEntry because its constructor returns bool
    // and its PassCoreData takes a stage besides the record, so neither fits the shared pointer
    // types.
    t.displayConstruct = display::Constructor;
    t.displayDestruct = display::Destructor;
    t.displaySetErrorHandler = display::SetErrorHandler;
    t.displayPassCoreData = display::PassCoreData;
    t.displayOverrideWindow = display::OverrideHWND;
    // The slot holds a plain pointer to a void function of six ints. The lambda captures nothing,
    // so it converts to such a pointer, and a result from the wrapped call would be dropped here.
    t.displayChangeModeFull = [](int w, int h, int depth, int windowed, int vp, int lockable) {
        display::ChangeDisplayModeFull(w, h, depth, windowed, vp, lockable);
    };
    t.displayClear = display::ClearDisplay;
    t.displayEndScene = display::EndDisplayScene;
    t.displayPresent = display::PresentDisplay;
    t.displayBeginScene = display::BeginDisplayScene;
    t.displayReturnToWindowed = display::RestoreWindowedDisplay;

    // The digit in the slot's name is the number of handles the constructor takes, and the pointer
    // type enforces it. Setting one of these slots is what makes Built() answer true for the
    // entry.
    t.drawing2D.construct1 = drawing::Constructor;
    t.drawing2D.destruct = drawing::Destructor;
    t.drawing2D.setErrorHandler = drawing::SetErrorHandler;
    t.drawing2D.passCoreData = drawing::PassCoreData;
    t.drawing2D.refreshD3D = drawing::RefreshD3D;

    t.text.construct1 = text::Constructor;
    t.text.destruct = text::Destructor;
    t.text.setErrorHandler = text::SetErrorHandler;
    t.text.passCoreData = text::PassCoreData;
    t.text.refreshD3D = text::RefreshD3D;

    t.textDraw = text::DrawTextAt;
    t.textWidth = text::TextWidth;
    t.textHeight = text::TextHeight;
    t.textSetFont = text::SelectFont;
    t.drawingBox = DrawBox;
    t.drawingCopyArea = CopyArea;

    // The console is part of the core, yet it is reached through the table as well: the print
    // service set in FillCoreServices reads consolePrint at each call and does nothing while it is
    // null.
    t.consolePrint = ConsolePrint;
    t.consoleSurfaceExists = ConsoleSurfaceExists;
    t.consoleCopyToWindow = ConsoleCopyToWindow;
    t.consoleCreateSurface = ConsoleCreateSurface;
    t.consoleClearSurface = ConsoleClearSurface;
    t.consoleFreeSurface = ConsoleFreeSurface;
    t.consoleSelectFont = ConsoleSelectFont;

    t.images.construct1 = images::Constructor;
    t.images.destruct = images::Destructor;
    t.images.setErrorHandler = images::SetErrorHandler;
    t.images.passCoreData = images::PassCoreData;
    t.images.refreshD3D = images::RefreshD3D;
    // The handle is ignored. The sprite module is linked into the same program, so its two
    // functions are passed directly instead of being looked up by name in a library.
    t.imageSetSpriteLibrary = [](Handle) { images::LinkSpriteModule(sprites::PasteImageNow, sprites::RefreshSprites); };
    t.imageSetColorKey = images::SetColorKey;

    t.sprites.construct2 = sprites::Constructor;
    t.sprites.destruct = sprites::Destructor;
    t.sprites.setErrorHandler = sprites::SetErrorHandler;
    t.sprites.passCoreData = sprites::PassCoreData;
    t.sprites.refreshD3D = sprites::RefreshD3D;
    t.spritesSaveBackdrop = sprites::SaveBackdrop;
    t.spritesDraw = sprites::DrawSprites;
    t.spritesRestoreBackdrop = sprites::RestoreBackdrop;

    t.bitmaps.construct1 = bitmaps::Constructor;
    t.bitmaps.destruct = bitmaps::Destructor;
    t.bitmaps.setErrorHandler = bitmaps::SetErrorHandler;
    t.bitmaps.passCoreData = bitmaps::PassCoreData;
    t.bitmaps.refreshD3D = bitmaps::RefreshD3D;

    // Sound leaves refreshD3D unset, as do music, input, system, animation, file, ftp, multiplayer
    // and memblocks. Code that walks the entries must test that slot for null even when Built() is
    // true.
    t.sound.construct1 = sound::Constructor;
    t.sound.destruct = sound::Destructor;
    t.sound.setErrorHandler = sound::SetErrorHandler;
    t.sound.passCoreData = sound::PassCoreData;
    t.soundPerPass = sound::PerFrame;

    t.music.construct1 = music::Constructor;
    t.music.destruct = music::Destructor;
    t.music.setErrorHandler = music::SetErrorHandler;
    t.music.passCoreData = music::PassCoreData;
    t.musicPerPass = music::Update;

    // Only the entry is filled for input; the separate inputFrame hook stays null. Built() says
    // nothing about hooks, so each hook needs its own null test.
    t.input.construct1 = input::Constructor;
    t.input.destruct = input::Destructor;
    t.input.setErrorHandler = input::SetErrorHandler;
    t.input.passCoreData = input::PassCoreData;

    t.camera.construct2 = camera::Constructor;
    t.camera.destruct = camera::Destructor;
    t.camera.setErrorHandler = camera::SetErrorHandler;
    t.camera.passCoreData = camera::PassCoreData;
    t.camera.refreshD3D = camera::RefreshD3D;
    t.cameraBeginWalk = camera::BeginCameraWalk;
    t.cameraIndex = camera::CameraIndex;
    t.cameraNext = camera::NextCamera;
    // The current camera is read when the hook runs, not when the table is filled. If camera 0 is
    // current at setup and camera 2 at the call, the matrix is that of camera 2. Storing the
    // number here instead would freeze it.
    t.cameraViewMatrix = [](float* m) { camera::GetViewMatrix(camera::State().current, m); };
    t.cameraProjectionMatrix = [](float* m) { camera::GetProjectionMatrix(camera::State().current, m); };

    t.light.construct1 = lights::Constructor;
    t.light.destruct = lights::Destructor;
    t.light.setErrorHandler = lights::SetErrorHandler;
    t.light.passCoreData = lights::PassCoreData;
    t.light.refreshD3D = lights::RefreshD3D;

    t.system.construct1 = system::Constructor;
    t.system.destruct = system::Destructor;
    t.system.setErrorHandler = system::SetErrorHandler;
    t.system.passCoreData = system::PassCoreData;

    t.animation.construct1 = animation::Constructor;
    t.animation.destruct = animation::Destructor;
    t.animation.setErrorHandler = animation::SetErrorHandler;
    t.animation.passCoreData = animation::PassCoreData;
    t.animationPerPass = animation::PerPass;

    t.file.construct1 = files::Constructor;
    t.file.destruct = files::Destructor;
    t.file.setErrorHandler = files::SetErrorHandler;
    t.file.passCoreData = files::PassCoreData;

    t.ftp.construct1 = ftp::Constructor;
    t.ftp.destruct = ftp::Destructor;
    t.ftp.setErrorHandler = ftp::SetErrorHandler;
    t.ftp.passCoreData = ftp::PassCoreData;

    t.multiplayer.construct1 = multiplayer::Constructor;
    t.multiplayer.destruct = multiplayer::Destructor;
    t.multiplayer.setErrorHandler = multiplayer::SetErrorHandler;
    t.multiplayer.passCoreData = multiplayer::PassCoreData;

    t.memblocks.construct1 = memblocks::Constructor;
    t.memblocks.destruct = memblocks::Destructor;
    t.memblocks.setErrorHandler = memblocks::SetErrorHandler;
    // The partners are linked as the core record is handed over, as the module expects.
    t.memblocks.passCoreData = [](void* record) {
        memblocks::PassCoreData(record);
        // Taking these addresses ties memblocks to the bitmaps, images, sound and objects modules:
        // leaving one of them out of the program breaks the link step unless its lines here go
        // too. The core record is handed over first and the partners second, within the one call,
        // so the caller needs no extra linking step.
        memblocks::Partners p;
        p.getBitmapData = bitmaps::GetBitmapData;
        p.setBitmapData = bitmaps::SetBitmapData;
        p.bitmapDepth = bitmaps::DepthFor;
        p.readImageData = images::ReadImageData;
        p.setImageData = images::SetImageData;
        p.getSoundData = sound::GetSoundData;
        p.setSoundData = sound::SetSoundData;
        p.exportMesh = objects::ExportMesh;
        p.importMesh = objects::ImportMesh;
        p.vertexSize = objects::VertexSizeOfFormat;
        memblocks::LinkPartners(p);
    };

    t.objects.construct4 = objects::Constructor;
    t.objects.destruct = objects::Destructor;
    t.objects.setErrorHandler = objects::SetErrorHandler;
    t.objects.passCoreData = objects::PassCoreData;
    t.objects.refreshD3D = objects::RefreshD3D;
    // The animation step belongs in the once-per-frame hook, not in a camera pass hook. With three
    // cameras, a pass hook would advance the animations three times in a frame.
    t.objectsBeginWalk = objects::AdvanceAnimations;
    t.objectsPreDraw = objects::PreDrawObjects;
    t.objectsDraw = objects::DrawObjects;
    // Kept apart from objectsDraw so that transparent objects can come after the solid ones:
    // blending mixes with what is already in the picture, so drawing them first would lose what
    // lies behind them.
    t.objectsDrawTransparent = objects::DrawTransparentObjects;
    t.objectsPostDraw = objects::PostDrawObjects;
    t.objectsDrawOverlay = objects::DrawOverlayObjects;
    t.objectOrientation = objects::ObjectOrientation;

    t.vectors.construct1 = vectors::Constructor;
    t.vectors.destruct = vectors::Destructor;
    t.vectors.setErrorHandler = vectors::SetErrorHandler;
    t.vectors.passCoreData = vectors::PassCoreData;
    t.vectors.refreshD3D = vectors::RefreshD3D;
}

}  // namespace quillon::core
