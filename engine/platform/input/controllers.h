// Game controllers and joysticks behind a small backend: the machine's (SDL2's joystick, game
// controller and haptic subsystems) or one that tests put in its place. One controller is open
// at a time; its state is polled into the platform's 272-byte joystick record, and it plays
// force-feedback effects or, when it only has rumble motors, rumbles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::platform::input {

// The extended joystick state: axes -1000..1000 for X, Y, Z; rotations and sliders 0..65535;
// hats in hundredths of a degree clockwise from north, -1 centred or missing; 0x80 per held
// button; then velocity, acceleration and force blocks (always 0 here).
struct JoystickState {
    std::int32_t x, y, z;
    std::int32_t rotationX, rotationY, rotationZ;
    std::int32_t sliders[2];
    std::uint32_t hats[4];
    std::uint8_t buttons[128];
    std::int32_t velocity[6], velocitySliders[2];
    std::int32_t acceleration[6], accelerationSliders[2];
    std::int32_t force[6], forceSliders[2];
};
static_assert(sizeof(JoystickState) == 272, "the joystick record has the platform's layout");

constexpr std::uint32_t kHatCentred = 0xFFFFFFFFu;
constexpr std::uint32_t kEffectForever = 0xFFFFFFFFu;

struct ControllerInfo {
    std::string name;
    bool forceFeedback = false;  // haptic effects or rumble motors
};

enum class EffectKind { kConstant, kPeriodic, kDamper };

struct Effect {
    EffectKind kind = EffectKind::kConstant;
    std::uint32_t direction = 0;  // polar: hundredths of a degree from north, where the force comes from
    std::int32_t level = 0;       // constant: -32767..32767; periodic magnitude, damper coefficient: 0..32767
    std::uint32_t lengthMs = 0;   // kEffectForever: until stopped
    std::uint32_t periodMs = 0;   // periodic only
    int axis = 0;                 // damper only: 0 X, 1 Y
};

class ControllerBackend {
public:
    virtual ~ControllerBackend() = default;
    // The attached controllers, in order.
    virtual std::vector<ControllerInfo> List() = 0;
    // Opens the index-th controller of List() (closing any open one); false when it cannot be.
    virtual bool Open(int index) = 0;
    virtual void Close() = 0;
    // Reads the open controller; false (state untouched) when none is open or it has gone.
    virtual bool Poll(JoystickState* state) = 0;
    // What the open controller can do.
    virtual bool HasEffects() = 0;
    virtual bool CanRumble() = 0;
    // Effects on the open controller: a handle, or -1 when it cannot be made.
    virtual int CreateEffect(const Effect& effect) = 0;
    virtual bool UpdateEffect(int handle, const Effect& effect) = 0;
    virtual void RunEffect(int handle) = 0;
    virtual void StopEffect(int handle) = 0;
    virtual void ReleaseEffect(int handle) = 0;
    virtual void SetGain(int percent) = 0;        // where supported
    virtual void SetAutoCentre(int percent) = 0;  // where supported
    // Low- and high-frequency motors, 0..65535, for milliseconds (at most 65535).
    virtual void Rumble(std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds) = 0;
};

ControllerBackend& Controllers();
// Replaces the backend (tests); null restores the machine's.
void SetControllerBackend(ControllerBackend* backend);

}  // namespace quillon::platform::input
