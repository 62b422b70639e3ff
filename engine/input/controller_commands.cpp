// The selected game controller: selection (force-feedback controllers first), the state polled
// on every query, and the list of attached controllers.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core_internal.h"
#include "input_module.h"
#include "platform/input/controllers.h"
#include "quillon/input.h"

namespace quillon::input {
namespace {

namespace in = platform::input;

struct ControllerState {
    bool open = false;
    bool forceFeedback = false;
    std::string name;
    in::JoystickState pollState{};
    in::JoystickState joyState{};
};

ControllerState controller;

// Takes the wanted-th controller among those of the list passing the name test (and, when
// onlyForceFeedback, having force feedback) that opens.
bool Take(const std::vector<in::ControllerInfo>& list, const std::string& wanted, bool onlyForceFeedback) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (onlyForceFeedback && !list[i].forceFeedback) continue;
        if (!wanted.empty() && list[i].name != wanted) continue;
        if (!in::Controllers().Open(static_cast<int>(i))) continue;
        controller.open = true;
        controller.name = list[i].name;
        return true;
    }
    return false;
}

// Reads the controller into pollState: all zero without one. A controller that has gone reads
// as none until the next selection, rather than keeping its last state.
void Poll() {
    if (controller.open && in::Controllers().Poll(&controller.pollState)) return;
    if (controller.open) {
        ReleaseEffects();
        in::Controllers().Close();
        controller.open = false;
        controller.forceFeedback = false;
    }
    std::memset(&controller.pollState, 0, sizeof controller.pollState);
}

const in::JoystickState& Read() {
    Poll();
    controller.joyState = controller.pollState;
    return controller.joyState;
}

bool Held(std::int32_t button) {
    if (button < 0 || button > 31) return false;
    return (Read().buttons[button] & 0x80) != 0;
}

}  // namespace

bool SelectController(const std::string& name) {
    ReleaseController();
    std::vector<in::ControllerInfo> list = in::Controllers().List();
    if (Take(list, name, true)) {
        controller.forceFeedback = true;
    } else if (!Take(list, name, false)) {
        return false;
    }
    // The device starts without its centring spring, at full gain.
    in::Controllers().SetGain(100);
    in::Controllers().SetAutoCentre(0);
    return true;
}

void ReleaseController() {
    ReleaseEffects();
    if (controller.open) in::Controllers().Close();
    controller = ControllerState{};
}

bool ControllerHasForceFeedback() { return controller.open && controller.forceFeedback; }

}  // namespace quillon::input

using namespace quillon::input;

std::int32_t IsStickUp() { return Read().y < 0 ? 1 : 0; }
std::int32_t IsStickDown() { return Read().y > 0 ? 1 : 0; }
std::int32_t IsStickLeft() { return Read().x < 0 ? 1 : 0; }
std::int32_t IsStickRight() { return Read().x > 0 ? 1 : 0; }
std::int32_t GetStickX() { return Read().x; }
std::int32_t GetStickY() { return Read().y; }
std::int32_t GetStickZ() { return Read().z; }
std::int32_t IsStickButton1() { return Held(0) ? 1 : 0; }
std::int32_t IsStickButton2() { return Held(1) ? 1 : 0; }
std::int32_t IsStickButton3() { return Held(2) ? 1 : 0; }
std::int32_t IsStickButton4() { return Held(3) ? 1 : 0; }
std::int32_t IsStickButtonHeld(std::int32_t button) { return Held(button) ? 1 : 0; }
std::int32_t GetStickSlider1() { return Read().sliders[0]; }
std::int32_t GetStickSlider2() { return Read().sliders[1]; }
std::int32_t GetStickSlider3() { return Read().velocitySliders[0]; }
std::int32_t GetStickSlider4() { return Read().velocitySliders[1]; }
std::int32_t GetStickRotationX() { return Read().rotationX; }
std::int32_t GetStickRotationY() { return Read().rotationY; }
std::int32_t GetStickRotationZ() { return Read().rotationZ; }

std::int32_t GetStickPointOfView(std::int32_t hat) {
    if (static_cast<std::uint32_t>(hat) > 3) return -1;
    return static_cast<std::int32_t>(Read().hats[hat]);
}

// The raw axes come straight from the poll, without the query copy.
std::int32_t GetRawStickX() { return Poll(), controller.pollState.x; }
std::int32_t GetRawStickY() { return Poll(), controller.pollState.y; }
std::int32_t GetRawStickZ() { return Poll(), controller.pollState.z; }

char* GetControllerName() {
    char* text = static_cast<char*>(std::malloc(controller.name.size() + 1));
    if (text) std::memcpy(text, controller.name.c_str(), controller.name.size() + 1);
    return text;
}

void SelectController(const char* name) {
    if (!quillon::input::SelectController(name ? name : "")) RaiseRuntimeError(4001);
}

void ListControllers() {
    CoreRecord& core = quillon::core::Record();
    core.resultListCount = 0;
    core.resultListFlags[1] = 1;
    core.resultListFlags[2] = 1;
    std::vector<quillon::platform::input::ControllerInfo> list = quillon::platform::input::Controllers().List();
    for (const auto& info : list) {
        ResultListEntry* entry = quillon::core::ResultListEntryAt(core.resultListCount);
        if (entry == nullptr || !quillon::core::SetResultListText(*entry, info.name.c_str())) {
            core.resultListFlags[0] = 0;
            return;
        }
        entry->valueA = entry->valueB = entry->valueC = entry->valueD = 0;
        ++core.resultListCount;
    }
    // Value A is 1 for every entry named as a controller with force feedback.
    for (const auto& info : list) {
        if (!info.forceFeedback) continue;
        for (std::int32_t i = 0; i < core.resultListCount; ++i) {
            if (info.name == core.resultList[i].text) core.resultList[i].valueA = 1;
        }
    }
    core.resultListFlags[0] = 1;
}
