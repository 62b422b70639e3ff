#include <cstdio>
#include <cstdlib>

#include "core_internal.h"
#include "platform/window/window.h"

namespace quillon::core {
namespace {
std::int32_t errorCell = 0;
}

std::int32_t& OwnedErrorCell() { return errorCell; }

}  // namespace quillon::core

using namespace quillon;

void EngineStart() {
    // Without a desktop the game would run on unseen, spending a core: say so and stop.
    if (!platform::DisplayNamed()) {
        std::fputs("Quillon: there is no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
        std::exit(1);
    }
    core::CoreState& s = core::State();
    // Keep what a host set before start; everything else starts afresh.
    std::string commandLine = std::move(s.commandLine);
    bool commandLineSet = s.commandLineSet;
    s = core::CoreState{};
    s.commandLine = std::move(commandLine);
    s.commandLineSet = commandLineSet;
    core::Frame() = core::FrameState{};

    core::SetUpCoreRecord();
    core::OwnedErrorCell() = 0;
    core::RegisterErrorHandler(&core::OwnedErrorCell());
    CreateAppWindow(1, 640, 480, 32, platform::ProgramInstance(), "");
}

void SetCommandLineText(const char* text) {
    core::State().commandLine = text ? text : "";
    core::State().commandLineSet = text != nullptr;
}
