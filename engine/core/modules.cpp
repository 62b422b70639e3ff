// Module construction and destruction, in the engine's fixed order.
#include "core_internal.h"

namespace quillon::core {
namespace {

// Sets the present flag and calls the constructor; false when the module is not built.
bool Construct(int flag, const ModuleEntry& m, Handle a = nullptr, Handle b = nullptr,
               Handle c = nullptr, Handle d = nullptr) {
    if (!m.Built()) return false;
    // Set before the constructor runs, so code called from it already finds the module marked
    // present.
    Record().present[flag] = 1;
    // The first constructor form the entry holds is used, and handles beyond its parameters are
    // dropped.
    if (m.construct0) m.construct0();
    else if (m.construct1) m.construct1(a);
    else if (m.construct2) m.construct2(a, b);
    else if (m.construct3) m.construct3(a, b, c);
    else m.construct4(a, b, c, d);
    return true;
}

// RegisterErrorHandler must have run before this, or the module is handed null.
void HandErrorCell(const ModuleEntry& m) {
    if (m.setErrorHandler) m.setErrorHandler(ErrorCell());
}

// Passes the address of the shared record, so later changes to it are visible through that
// pointer.
void HandCoreRecord(const ModuleEntry& m) {
    if (m.passCoreData) m.passCoreData(&Record());
}

// The error cell and the record go to the module after its constructor, so the constructor cannot
// count on having received either.
void ConstructStandard(int flag, const ModuleEntry& m, Handle a = nullptr, Handle b = nullptr,
                       Handle c = nullptr, Handle d = nullptr) {
    if (!Construct(flag, m, a, b, c, d)) return;
    HandErrorCell(m);
    HandCoreRecord(m);
}

// Goes by the table entry and not by the present flag, which stays set afterwards.
void Destroy(const ModuleEntry& m) {
    if (m.Built() && m.destruct) m.destruct();
}

}  // namespace

// Apart from the window, handles are read from the record at each call, so a library handle stored
// there during one module's construction reaches the modules after it. Reordering the calls can
// therefore hand over stale or null values.
void ConstructModules(Handle instance) {
    CoreRecord& r = Record();
    ModuleTable& t = Modules();
    Handle window = reinterpret_cast<Handle>(r.window);

    // First group.
    if (t.displayPassCoreData && State().displayReady) t.displayPassCoreData(&r, 1);
    ConstructStandard(kFlagDrawing2D, t.drawing2D, r.displayLibrary);
    // A text module already marked present is not constructed a second time.
    if (!r.present[kFlagText]) ConstructStandard(kFlagText, t.text, r.displayLibrary);
    // Built by hand because the sprite library has to go in before the error cell and the record,
    // and the colour key after them.
    if (Construct(kFlagImages, t.images, r.displayLibrary)) {
        if (t.imageSetSpriteLibrary) t.imageSetSpriteLibrary(r.spriteLibrary);
        HandErrorCell(t.images);
        HandCoreRecord(t.images);
        if (t.imageSetColorKey) t.imageSetColorKey(0, 0, 0);  // black is transparent by default
    }
    // Here the record goes in before the error cell, the reverse of ConstructStandard.
    if (Construct(kFlagSprites, t.sprites, r.displayLibrary, r.imageLibrary)) {
        HandCoreRecord(t.sprites);
        HandErrorCell(t.sprites);
    }

    // Second group.
    ConstructStandard(kFlagInput, t.input, instance);
    ConstructStandard(kFlagSystem, t.system);
    ConstructStandard(kFlagSound, t.sound, window);
    ConstructStandard(kFlagMusic, t.music, window);
    ConstructStandard(kFlagFile, t.file);
    ConstructStandard(kFlagFtp, t.ftp, instance);
    ConstructStandard(kFlagMemblocks, t.memblocks, instance);
    ConstructStandard(kFlagAnimation, t.animation, instance);
    ConstructStandard(kFlagBitmaps, t.bitmaps, instance);
    ConstructStandard(kFlagMultiplayer, t.multiplayer);
    ConstructStandard(kFlagCamera, t.camera, r.displayLibrary, r.imageLibrary);
    ConstructStandard(kFlagLight, t.light, r.displayLibrary);
    ConstructStandard(kFlagMatrix, t.matrix, r.displayLibrary, r.imageLibrary);
    ConstructStandard(kFlagObjects, t.objects, r.displayLibrary, r.imageLibrary, r.extraLibraryB, r.objectLibrary);
    ConstructStandard(kFlagWorld, t.world, r.displayLibrary, r.imageLibrary, r.extraLibraryA, r.objectLibrary);
    // Outside modules B to D are marked present but not constructed.
    for (int i = 1; i <= 3; ++i) {
        // Index 1 is module B, so this relies on the outside modules' flags being consecutive from
        // A.
        if (r.outsideModule[i] != nullptr && !r.present[kFlagOutsideA + i]) r.present[kFlagOutsideA + i] = 1;
    }
    ConstructStandard(kFlagVectors, t.vectors, r.displayLibrary);
    ConstructStandard(kFlagParticles, t.particles, r.displayLibrary, r.imageLibrary);
    if (r.outsideModule[0] != nullptr && !r.present[kFlagOutsideA]) {
        ConstructStandard(kFlagOutsideA, t.outside[0], r.displayLibrary, r.imageLibrary, r.extraLibraryA);
    }
    if (r.outsideModule[4] != nullptr && !r.present[kFlagOutsideE]) {
        ConstructStandard(kFlagOutsideE, t.outside[4], r.displayLibrary);
    }
}

// Takes the modules down in stages: 1 for those of the second group, 2 for the drawing modules,
// anything else for the display itself. Stage 2 must come before the display stage, which clears
// displayReady and would turn a later stage 2 into a no-op.
void DestroyModules(int step) {
    ModuleTable& t = Modules();
    switch (step) {
        case 1:
            // The list sets the order of destruction, with sound and music last; it is not the
            // reverse of construction.
            for (const ModuleEntry* m : {&t.vectors, &t.camera, &t.light, &t.matrix, &t.objects, &t.world,
                                         &t.particles, &t.multiplayer, &t.bitmaps, &t.animation, &t.memblocks,
                                         &t.ftp, &t.file, &t.system, &t.input, &t.sound, &t.music}) {
                Destroy(*m);
            }
            break;
        case 2:
            if (!State().displayReady) break;
            // The reverse of construction: sprites were given the image library, so they go before
            // images.
            for (const ModuleEntry* m : {&t.sprites, &t.images, &t.text, &t.drawing2D}) Destroy(*m);
            break;
        default:
            if (!State().displayReady) break;
            if (t.displayDestruct) t.displayDestruct();
            // From here FrameSync returns before its drawing hooks, and clearing displayReady
            // sends console text to the memory surface instead of the display modules.
            State().drawingEnabled = false;
            State().displayReady = false;
            break;
    }
}

// Runs from IdleStep, PresentFrame and a FrameSync without a frame interval, so the hooks can run
// several times per frame.
void RunPerPassHooks() {
    ModuleTable& t = Modules();
    if (t.musicPerPass) t.musicPerPass();
    if (t.soundPerPass) t.soundPerPass();
    if (t.animationPerPass) t.animationPerPass();
}

}  // namespace quillon::core
