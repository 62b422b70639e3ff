// Force feedback on the selected controller: ten effect slots, each made on first use and then
// changed and run again; a controller with rumble motors only rumbles for the two vibrations.
#include <cstdint>

#include "input_module.h"
#include "platform/input/controllers.h"
#include "quillon/core.h"
#include "quillon/input.h"

namespace quillon::input {
namespace {

namespace in = platform::input;

constexpr int kSlots = 10;
constexpr int kNoEffect = -1;

// Slots 1 to 10, as the commands number them.
enum Slot : int {
    kPushUp = 1, kPushDown, kPushLeft, kPushRight, kPushFromAngle, kVibrateFast, kPushSteady, kVibrateSlow,
    kDampX, kDampY
};

constexpr std::uint32_t kPushMs = 100;
constexpr std::uint32_t kFastPeriodMs = 50, kSlowPeriodMs = 100;
constexpr std::uint32_t kTail = 50;  // every timed effect runs 50 ms past its duration

int effects[kSlots + 1] = {kNoEffect, kNoEffect, kNoEffect, kNoEffect, kNoEffect, kNoEffect,
                           kNoEffect, kNoEffect, kNoEffect, kNoEffect, kNoEffect};

bool Fail(std::int32_t code) {
    RaiseRuntimeError(code);
    return false;
}

// The checks every command makes, in the order of its arguments.
bool CanPlay() { return ControllerHasForceFeedback() || Fail(4101); }
bool Magnitude(std::int32_t magnitude) { return magnitude <= 100 || Fail(4102); }
bool Angle(std::int32_t degrees) { return degrees <= 360 || Fail(4104); }
bool Duration(std::int32_t ms) { return ms >= 0 || Fail(4103); }

// Hundredths of a degree in 0..35999, whatever the angle.
std::uint32_t Direction(std::int64_t degrees) {
    std::int64_t hundredths = (degrees * 100) % 36000;
    return static_cast<std::uint32_t>(hundredths < 0 ? hundredths + 36000 : hundredths);
}

// Magnitudes in the device's units: constant forces may push the other way, the others not.
std::int32_t Level(std::int32_t magnitude, bool signedForce) {
    std::int32_t low = signedForce ? -100 : 0;
    std::int32_t clamped = magnitude < low ? low : magnitude;
    return static_cast<std::int32_t>(std::int64_t{clamped} * 32767 / 100);
}

std::uint32_t Length(std::int64_t ms) {
    if (ms == 0) return in::kEffectForever;
    std::int64_t length = ms + kTail;
    return length >= in::kEffectForever ? in::kEffectForever - 1 : static_cast<std::uint32_t>(length);
}

void Play(int slot, const in::Effect& effect) {
    in::ControllerBackend& device = in::Controllers();
    int& handle = effects[slot];
    if (handle != kNoEffect && device.UpdateEffect(handle, effect)) {
        device.RunEffect(handle);
        return;
    }
    if (handle != kNoEffect) device.ReleaseEffect(handle);  // the change needs a new effect
    handle = device.CreateEffect(effect);
    if (handle != kNoEffect) device.RunEffect(handle);  // a failed creation is ignored
}

in::Effect Constant(std::uint32_t direction, std::int32_t magnitude, std::uint32_t lengthMs) {
    in::Effect e;
    e.kind = in::EffectKind::kConstant;
    e.direction = direction;
    e.level = Level(magnitude, true);
    e.lengthMs = lengthMs;
    return e;
}

void Push(int slot, std::int64_t degrees, std::int32_t magnitude) {
    if (!CanPlay() || !Magnitude(magnitude)) return;
    if (!in::Controllers().HasEffects()) return;
    Play(slot, Constant(Direction(degrees), magnitude, kPushMs));
}

void Vibrate(int slot, std::uint32_t periodMs, bool fast, std::int32_t magnitude, std::int32_t ms) {
    if (!CanPlay() || !Magnitude(magnitude) || !Duration(ms)) return;
    in::ControllerBackend& device = in::Controllers();
    if (!device.HasEffects()) {
        // Rumble motors only: the fast vibration is the high-frequency motor, the slow one the other.
        auto speed = static_cast<std::uint16_t>(std::int64_t{magnitude < 0 ? 0 : magnitude} * 65535 / 100);
        std::uint32_t length = ms == 0 ? 0xFFFF : static_cast<std::uint32_t>(std::int64_t{ms} + kTail);
        device.Rumble(fast ? 0 : speed, fast ? speed : 0, length);
        return;
    }
    in::Effect e;
    e.kind = in::EffectKind::kPeriodic;
    e.level = Level(magnitude, false);
    e.lengthMs = Length(ms);
    e.periodMs = periodMs;
    Play(slot, e);
}

}  // namespace

void ReleaseEffects() {
    for (int slot = 1; slot <= kSlots; ++slot) {
        if (effects[slot] != kNoEffect) in::Controllers().ReleaseEffect(effects[slot]);
        effects[slot] = kNoEffect;
    }
}

}  // namespace quillon::input

using namespace quillon::input;
namespace in = quillon::platform::input;

// The force comes from the direction named: pushing the stick up comes from below (180).
void PushStickUp(std::int32_t magnitude) { Push(kPushUp, 180, magnitude); }
void PushStickDown(std::int32_t magnitude) { Push(kPushDown, 0, magnitude); }
void PushStickLeft(std::int32_t magnitude) { Push(kPushLeft, 90, magnitude); }
void PushStickRight(std::int32_t magnitude) { Push(kPushRight, 270, magnitude); }

void PushStickFromAngle(std::int32_t magnitude, std::int32_t angle, std::int32_t ms) {
    if (!CanPlay() || !Magnitude(magnitude) || !Angle(angle) || !Duration(ms)) return;
    if (!in::Controllers().HasEffects()) return;
    // Whole seconds of the duration, then the tail.
    std::int64_t whole = std::int64_t{ms} / 1000 * 1000;
    std::uint32_t length = ms == 0 ? in::kEffectForever : static_cast<std::uint32_t>(whole + kTail);
    Play(kPushFromAngle, Constant(Direction(angle), magnitude, length));
}

void PushStickSteady(std::int32_t magnitude, std::int32_t ms) {
    if (!CanPlay() || !Magnitude(magnitude) || !Duration(ms)) return;
    if (!in::Controllers().HasEffects()) return;
    Play(kPushSteady, Constant(0, magnitude, Length(ms)));
}

void VibrateStickFast(std::int32_t magnitude, std::int32_t ms) { Vibrate(kVibrateFast, kFastPeriodMs, true, magnitude, ms); }
void VibrateStickSlow(std::int32_t magnitude, std::int32_t ms) { Vibrate(kVibrateSlow, kSlowPeriodMs, false, magnitude, ms); }

void DampStick(std::int32_t magnitude, std::int32_t ms) {
    if (!CanPlay() || !Magnitude(magnitude) || !Duration(ms)) return;
    if (!in::Controllers().HasEffects()) return;
    for (int axis = 0; axis < 2; ++axis) {
        in::Effect e;
        e.kind = in::EffectKind::kDamper;
        e.level = Level(magnitude, false);
        e.lengthMs = Length(ms);
        e.axis = axis;
        Play(axis == 0 ? kDampX : kDampY, e);
    }
}

void StopStickEffects() {
    if (!CanPlay()) return;
    in::ControllerBackend& device = in::Controllers();
    if (!device.HasEffects()) {
        device.Rumble(0, 0, 0);
        return;
    }
    for (int slot = 1; slot <= kSlots; ++slot) {
        if (effects[slot] != kNoEffect) device.StopEffect(effects[slot]);
    }
}

void EnableStickCentring() {
    if (CanPlay()) in::Controllers().SetAutoCentre(100);
}

void DisableStickCentring() {
    if (CanPlay()) in::Controllers().SetAutoCentre(0);
}
