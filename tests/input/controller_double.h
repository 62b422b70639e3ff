// A controller backend for tests: controllers described by the test, states it sets, and a
// record of every effect call.
#pragma once

#include <string>
#include <vector>

#include "platform/input/controllers.h"

// Plays the controller backend for tests: the test fills devices, the code under test lists, opens
// and polls them, and each effect call is appended to calls for the test to inspect. Open turns a
// position among the attached devices into an index into devices, and Poll and the capability
// queries read through that index. Unplug a controller by clearing attached, not by erasing its
// entry, which would shift the devices under the stored index.
class ControllerDouble final : public quillon::platform::input::ControllerBackend {
public:
    struct Device {
        quillon::platform::input::ControllerInfo info;
        bool effects = false;  // haptic effects (else, with force feedback, rumble only)
        quillon::platform::input::JoystickState state{};
        bool attached = true;
    };
    struct Call {
        std::string what;  // "create", "update", "run", "stop", "release", "gain", "centre", "rumble"
        int handle = -1;
        quillon::platform::input::Effect effect{};
        int value = 0;  // gain and centre percent; rumble: low << 16 | high
        std::uint32_t milliseconds = 0;
    };

    std::vector<Device> devices;
    std::vector<Call> calls;
    // Index into devices, not a position in List(); -1 means nothing is open.
    int open = -1;
    bool failUpdates = false;

    std::vector<quillon::platform::input::ControllerInfo> List() override {
        std::vector<quillon::platform::input::ControllerInfo> list;
        for (const Device& d : devices) {
            if (d.attached) list.push_back(d.info);
        }
        return list;
    }
    // Counts attached devices alone, as List() does, so positions agree: with the first of three
    // detached, index 1 opens devices[2]. An index out of range leaves nothing open, because open
    // is reset first.
    bool Open(int index) override {
        open = -1;
        for (std::size_t i = 0, seen = 0; i < devices.size(); ++i) {
            if (!devices[i].attached) continue;
            if (static_cast<int>(seen++) == index) open = static_cast<int>(i);
        }
        return open >= 0;
    }
    void Close() override { open = -1; }
    bool Poll(quillon::platform::input::JoystickState* state) override {
        // A detached device fails here but stays open, so reattaching it makes polling work again
        // unless Close or Open came between.
        if (open < 0 || !devices[static_cast<std::size_t>(open)].attached) return false;
        *state = devices[static_cast<std::size_t>(open)].state;
        return true;
    }
    bool HasEffects() override { return open >= 0 && devices[static_cast<std::size_t>(open)].effects; }
    bool CanRumble() override { return open >= 0 && !HasEffects() && devices[static_cast<std::size_t>(open)].info.forceFeedback; }
    int CreateEffect(const quillon::platform::input::Effect& effect) override {
        // Records the handle before the increment, so it matches the one returned; the first is
        // 100.
        calls.push_back({"create", nextHandle, effect});
        return nextHandle++;
    }
    bool UpdateEffect(int handle, const quillon::platform::input::Effect& effect) override {
        // Recorded even when failUpdates refuses it.
        calls.push_back({"update", handle, effect});
        return !failUpdates;
    }
    void RunEffect(int handle) override { calls.push_back({"run", handle}); }
    void StopEffect(int handle) override { calls.push_back({"stop", handle}); }
    void ReleaseEffect(int handle) override { calls.push_back({"release", handle}); }
    void SetGain(int percent) override { calls.push_back({"gain", -1, {}, percent}); }
    void SetAutoCentre(int percent) override { calls.push_back({"centre", -1, {}, percent}); }
    void Rumble(std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds) override {
        calls.push_back({"rumble", -1, {}, low << 16 | high, milliseconds});
    }

    // The calls of one kind, in order.
    std::vector<Call> Of(const std::string& what) const {
        // Holds copies, so the result outlives a clear of calls.
        std::vector<Call> found;
        for (const Call& c : calls) {
            if (c.what == what) found.push_back(c);
        }
        return found;
    }

private:
    int nextHandle = 100;
};
