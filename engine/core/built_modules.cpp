// The modules built into this engine. Each module's entry points are added here as the
// module is built; a module that is not listed stays null and is skipped by the core.
#include "core_internal.h"
#include "display/display_state.h"
#include "input/input_module.h"

namespace quillon::core {

void FillModuleTable(ModuleTable& t) {
    t.displayConstruct = display::Constructor;
    t.displayDestruct = display::Destructor;
    t.displaySetErrorHandler = display::SetErrorHandler;
    t.displayPassCoreData = display::PassCoreData;
    t.displayOverrideWindow = display::OverrideHWND;
    t.displayChangeModeFull = [](int w, int h, int depth, int windowed, int vp, int lockable) {
        display::ChangeDisplayModeFull(w, h, depth, windowed, vp, lockable);
    };
    t.displayClear = display::ClearDisplay;
    t.displayEndScene = display::EndDisplayScene;
    t.displayPresent = display::PresentDisplay;
    t.displayBeginScene = display::BeginDisplayScene;
    t.displayReturnToWindowed = display::RestoreWindowedDisplay;

    t.input.construct1 = input::Constructor;
    t.input.destruct = input::Destructor;
    t.input.setErrorHandler = input::SetErrorHandler;
    t.input.passCoreData = input::PassCoreData;
}

}  // namespace quillon::core
