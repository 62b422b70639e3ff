// Controllers on SDL2: joysticks, game controllers (devices SDL has a mapping for) and haptic
// devices. Joystick events are ignored; the open device is read with SDL_JoystickUpdate when
// polled, so nothing piles up in the window's queue.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "controllers.h"

namespace quillon::platform::input {
namespace {

// The Linux force-feedback interface holds lengths up to this many milliseconds.
constexpr std::uint32_t kLongestEffectMs = 32767;
// Rumble shortens longer requests to this, about 65 seconds, so a longer rumble has to be issued
// again.
constexpr std::uint32_t kLongestRumbleMs = 0xFFFF;

bool Started() {
    constexpr Uint32 kSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
    static bool configured = false;
    // Asks SDL again on each call, so the setup is repeated if the subsystems were shut down in
    // the meantime. Both flags must be present, hence the comparison with the whole mask.
    if (configured && SDL_WasInit(kSubsystems) == kSubsystems) return true;
    // Controllers are read whether or not the window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_WasInit(kSubsystems) != kSubsystems && SDL_InitSubSystem(kSubsystems) != 0) return false;
    // The result is ignored on purpose of the flow: joysticks still work, and Open checks for the
    // haptic subsystem before using it.
    if (!SDL_WasInit(SDL_INIT_HAPTIC)) SDL_InitSubSystem(SDL_INIT_HAPTIC);  // without it, no force feedback
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_GameControllerEventState(SDL_IGNORE);
    configured = true;
    return true;
}

std::int32_t Axis(Sint16 raw) {
    // Widened before multiplying, since the product can reach about 32.8 million. The division
    // truncates towards zero, so 16384 gives 500 and raw values from -32 to 32 read as 0.
    return std::clamp(static_cast<std::int32_t>(raw) * 1000 / 32767, -1000, 1000);
}

// Shifts the signed range to start at zero: -32768 gives 0, a centred 0 gives 32768 and 32767
// gives 65535.
std::int32_t Unsigned(Sint16 raw) { return static_cast<std::int32_t>(raw) + 32768; }

std::uint32_t Hat(Uint8 hat) {
    switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        // Covers the centred hat and contradictory combinations such as up with down, which
        // ReadController can build from separate pad buttons.
        default: return kHatCentred;
    }
}

class SdlControllers final : public ControllerBackend {
public:
    // Closes no device. The instance below is a static object, destroyed at process exit, so a
    // device that must be released earlier needs a call to Close.
    ~SdlControllers() override = default;

    std::vector<ControllerInfo> List() override {
        std::vector<ControllerInfo> list;
        if (!Started()) return list;
        SDL_JoystickUpdate();  // notices devices attached or removed since the last look
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            ControllerInfo info;
            const char* name = SDL_JoystickNameForIndex(i);
            info.name = name ? name : "";
            // The force-feedback queries need an open joystick. SDL counts openings, so the close
            // below does not take away a device that Open holds. A device that fails to open is
            // still listed, which keeps list positions equal to the indices Open takes.
            if (SDL_Joystick* joystick = SDL_JoystickOpen(i)) {
                info.forceFeedback = SDL_JoystickIsHaptic(joystick) == SDL_TRUE || SDL_JoystickHasRumble(joystick);
                SDL_JoystickClose(joystick);
            }
            list.push_back(std::move(info));
        }
        return list;
    }

    bool Open(int index) override {
        // Runs before the index is checked, so a failed Open also leaves the previous controller
        // closed.
        Close();
        if (!Started() || index < 0 || index >= SDL_NumJoysticks()) return false;
        if (SDL_IsGameController(index)) {
            controller_ = SDL_GameControllerOpen(index);
            // This joystick belongs to the game controller; Close must release the controller and
            // not the joystick as well.
            joystick_ = controller_ ? SDL_GameControllerGetJoystick(controller_) : nullptr;
        } else {
            joystick_ = SDL_JoystickOpen(index);
        }
        if (joystick_ == nullptr) {
            Close();
            return false;
        }
        // Haptics are optional: if this fails, haptic_ stays null, Open still succeeds and the
        // effect methods refuse or do nothing.
        if (SDL_WasInit(SDL_INIT_HAPTIC) && SDL_JoystickIsHaptic(joystick_) == SDL_TRUE) {
            haptic_ = SDL_HapticOpenFromJoystick(joystick_);
        }
        if (haptic_ && (SDL_HapticQuery(haptic_) & SDL_HAPTIC_GAIN)) SDL_HapticSetGain(haptic_, 100);
        rumble_ = SDL_JoystickHasRumble(joystick_) == SDL_TRUE;
        return true;
    }

    void Close() override {
        // The haptic device was opened from the joystick, so it goes first, while the joystick is
        // still open. Its effects go with it, and handles from CreateEffect are dead afterwards.
        if (haptic_) SDL_HapticClose(haptic_);
        if (controller_) {
            SDL_GameControllerClose(controller_);
        } else if (joystick_) {
            SDL_JoystickClose(joystick_);
        }
        // Clearing the members makes a second Close harmless and turns the other device methods
        // into no-ops or failures.
        haptic_ = nullptr;
        controller_ = nullptr;
        joystick_ = nullptr;
        rumble_ = false;
    }

    bool Poll(JoystickState* state) override {
        if (joystick_ == nullptr || !Started()) return false;
        SDL_JoystickUpdate();
        // Checked before state is written, so the caller's last values survive an unplugged
        // device. The members stay set until Close or the next Open.
        if (!SDL_JoystickGetAttached(joystick_)) return false;
        std::memset(state, 0, sizeof *state);
        // The zero from memset would mean north, so hats the device lacks have to be marked
        // centred explicitly.
        std::fill(std::begin(state->hats), std::end(state->hats), kHatCentred);
        if (controller_) {
            ReadController(state);
        } else {
            ReadJoystick(state);
        }
        return true;
    }

    // Tells that a haptic device is open, not that it supports each kind; CreateEffect can still
    // return -1.
    bool HasEffects() override { return haptic_ != nullptr; }
    bool CanRumble() override { return rumble_; }

    int CreateEffect(const Effect& effect) override {
        if (haptic_ == nullptr) return -1;
        SDL_HapticEffect e;
        if (!Describe(effect, &e)) return -1;
        return SDL_HapticNewEffect(haptic_, &e);
    }

    bool UpdateEffect(int handle, const Effect& effect) override {
        SDL_HapticEffect e;
        // The null test must come first, because Describe may query haptic_ for a waveform. SDL
        // cannot change an effect's type here, so the kind must match the one the handle was
        // created with.
        return haptic_ && Describe(effect, &e) && SDL_HapticUpdateEffect(haptic_, handle, &e) == 0;
    }

    void RunEffect(int handle) override {
        // One iteration: the effect's own length decides how long it plays.
        if (haptic_) SDL_HapticRunEffect(haptic_, handle, 1);
    }

    void StopEffect(int handle) override {
        if (haptic_) SDL_HapticStopEffect(haptic_, handle);
    }

    void ReleaseEffect(int handle) override {
        if (haptic_) SDL_HapticDestroyEffect(haptic_, handle);
    }

    void SetGain(int percent) override {
        if (haptic_ && (SDL_HapticQuery(haptic_) & SDL_HAPTIC_GAIN)) SDL_HapticSetGain(haptic_, percent);
    }

    void SetAutoCentre(int percent) override {
        if (haptic_ && (SDL_HapticQuery(haptic_) & SDL_HAPTIC_AUTOCENTER)) SDL_HapticSetAutocenter(haptic_, percent);
    }

    void Rumble(std::uint16_t low, std::uint16_t high, std::uint32_t milliseconds) override {
        // A new call replaces the rumble in progress, and zero for both motors stops it.
        if (joystick_ && rumble_) SDL_JoystickRumble(joystick_, low, high, std::min(milliseconds, kLongestRumbleMs));
    }

private:
    void ReadController(JoystickState* s) {
        auto axis = [&](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(controller_, a); };
        s->x = Axis(axis(SDL_CONTROLLER_AXIS_LEFTX));
        s->y = Axis(axis(SDL_CONTROLLER_AXIS_LEFTY));
        s->rotationX = Unsigned(axis(SDL_CONTROLLER_AXIS_RIGHTX));
        s->rotationY = Unsigned(axis(SDL_CONTROLLER_AXIS_RIGHTY));
        // Both triggers rest at 0 and share Z: left alone at full gives 1000, right alone -1000,
        // and both together cancel to 0.
        std::int32_t triggers = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) - axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        s->z = std::clamp(triggers * 1000 / 32767, -1000, 1000);
        // The face and shoulder buttons first, in the order games expect, then the rest.
        static const SDL_GameControllerButton kFirst[] = {
            SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
            SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
            SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
            SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE};
        int next = 0;
        for (SDL_GameControllerButton b : kFirst) s->buttons[next++] = SDL_GameControllerGetButton(controller_, b) ? 0x80 : 0;
        // Continues at buttons[11]. Starting at MISC1 skips the four pad directions, which are
        // reported as a hat instead.
        for (int b = SDL_CONTROLLER_BUTTON_MISC1; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
            s->buttons[next++] = SDL_GameControllerGetButton(controller_, static_cast<SDL_GameControllerButton>(b)) ? 0x80 : 0;
        }
        // SDL's hat values are bits, so up and right combine to SDL_HAT_RIGHTUP and Hat returns
        // 4500.
        Uint8 pad = 0;
        if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_UP)) pad |= SDL_HAT_UP;
        if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) pad |= SDL_HAT_DOWN;
        if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) pad |= SDL_HAT_LEFT;
        if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) pad |= SDL_HAT_RIGHT;
        s->hats[0] = Hat(pad);
    }

    void ReadJoystick(JoystickState* s) {
        // Three signed axes plus the five targets below make eight; the cap keeps the index a - 3
        // inside unsignedAxes.
        int axes = std::min(SDL_JoystickNumAxes(joystick_), 8);
        std::int32_t* unsignedAxes[] = {&s->rotationX, &s->rotationY, &s->rotationZ, &s->sliders[0], &s->sliders[1]};
        for (int a = 0; a < axes; ++a) {
            Sint16 raw = SDL_JoystickGetAxis(joystick_, a);
            if (a == 0) s->x = Axis(raw);
            else if (a == 1) s->y = Axis(raw);
            else if (a == 2) s->z = Axis(raw);
            else *unsignedAxes[a - 3] = Unsigned(raw);
        }
        // The caps here and for hats match the record's array sizes. A negative count, SDL's error
        // result, simply skips the loop.
        int buttons = std::min(SDL_JoystickNumButtons(joystick_), 128);
        for (int b = 0; b < buttons; ++b) s->buttons[b] = SDL_JoystickGetButton(joystick_, b) ? 0x80 : 0;
        int hats = std::min(SDL_JoystickNumHats(joystick_), 4);
        for (int h = 0; h < hats; ++h) s->hats[h] = Hat(SDL_JoystickGetHat(joystick_, h));
    }

    // The first periodic waveform the device has.
    Uint16 Waveform() const {
        unsigned int supported = SDL_HapticQuery(haptic_);
        for (Uint16 wave : {Uint16(SDL_HAPTIC_SINE), Uint16(SDL_HAPTIC_TRIANGLE), Uint16(SDL_HAPTIC_SAWTOOTHUP),
                            Uint16(SDL_HAPTIC_SAWTOOTHDOWN)}) {
            if (supported & wave) return wave;
        }
        // Zero means no listed waveform is supported, and Describe then rejects the periodic
        // effect.
        return 0;
    }

    bool Describe(const Effect& effect, SDL_HapticEffect* e) const {
        // SDL_HapticEffect is a union whose unset fields, such as delay and envelope, must read as
        // zero.
        std::memset(e, 0, sizeof *e);
        // Forever has its own SDL value and must bypass the cap; a finite 40000 ms becomes 32767.
        Uint32 length = effect.lengthMs == kEffectForever ? SDL_HAPTIC_INFINITY : std::min(effect.lengthMs, kLongestEffectMs);
        SDL_HapticDirection direction{};
        direction.type = SDL_HAPTIC_POLAR;
        // Polar directions use the first element, in hundredths of a degree as in Effect, so no
        // conversion is needed.
        direction.dir[0] = static_cast<Sint32>(effect.direction);
        switch (effect.kind) {
            case EffectKind::kConstant:
                e->type = SDL_HAPTIC_CONSTANT;
                e->constant.direction = direction;
                e->constant.length = length;
                e->constant.level = static_cast<Sint16>(effect.level);
                return true;
            case EffectKind::kPeriodic:
                e->type = Waveform();
                if (e->type == 0) return false;
                e->periodic.direction = direction;
                e->periodic.length = length;
                e->periodic.period = static_cast<Uint16>(effect.periodMs);
                e->periodic.magnitude = static_cast<Sint16>(effect.level);
                return true;
            case EffectKind::kDamper:
                e->type = SDL_HAPTIC_DAMPER;
                e->condition.direction = direction;
                e->condition.length = length;
                // Full saturation on both sides leaves the coefficient to set the strength. Axes
                // other than effect.axis keep zero and are not damped.
                e->condition.right_sat[effect.axis] = e->condition.left_sat[effect.axis] = 0xFFFF;
                e->condition.right_coeff[effect.axis] = e->condition.left_coeff[effect.axis] = static_cast<Sint16>(effect.level);
                return true;
        }
        return false;
    }

    // Owned when controller_ is null, otherwise borrowed from controller_. Null means that nothing
    // is open.
    SDL_Joystick* joystick_ = nullptr;
    SDL_GameController* controller_ = nullptr;
    SDL_Haptic* haptic_ = nullptr;
    bool rumble_ = false;
};

SdlControllers machine;
ControllerBackend* current = &machine;

}  // namespace

ControllerBackend& Controllers() { return *current; }

// The pointer is not owned, so a replacement must outlive its use here. Switching does not close a
// controller that the previous backend has open.
void SetControllerBackend(ControllerBackend* backend) { current = backend ? backend : &machine; }

}  // namespace quillon::platform::input
