// Game controllers: through a recording double (no controller, effects and their checks,
// unplugging) and through SDL's virtual joysticks (queries, selection, the list, rumble).
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "controller_double.h"
#include "core/core_fixture.h"
#include "quillon/input.h"

namespace {

namespace in = quillon::platform::input;

// Checks the game controller commands and queries at two levels. ControllerDoubleTest installs a
// recording backend, so its tests compare the exact effect calls, while VirtualControllerTest
// attaches SDL virtual joysticks and drives their axes, hats and buttons. Both fixtures prepare
// their devices or backend before CoreTest::SetUp and undo that after CoreTest::TearDown. Commands
// report failure through the error value in the core record, which the tests read and reset
// between steps.
std::int32_t Error() { return *quillon::core::Record().errorHandler; }
void ClearError() { *quillon::core::Record().errorHandler = 0; }

std::string Name() {
    // The returned text is freed here, so it is copied first; null becomes an empty name.
    char* text = GetControllerName();
    std::string name = text ? text : "";
    std::free(text);
    return name;
}

class ControllerDoubleTest : public CoreTest {
protected:
    void SetUp() override {
        // Installed before the core starts, so that start-up already sees the double instead of
        // real hardware.
        in::SetControllerBackend(&double_);
        CoreTest::SetUp();
    }
    void TearDown() override {
        CoreTest::TearDown();
        // Comes after the core's teardown, which may still use the backend, and before double_ is
        // destroyed with the fixture.
        in::SetControllerBackend(nullptr);
    }
    // Adds a controller; call before SetUp's selection or select again.
    static ControllerDouble::Device Device(const char* name, bool forceFeedback, bool effects) {
        // Builds the record and nothing more; the test must push it into double_.devices and then
        // select it.
        ControllerDouble::Device d;
        d.info.name = name;
        d.info.forceFeedback = forceFeedback;
        d.effects = effects;
        return d;
    }
    ControllerDouble double_;
};

TEST_F(ControllerDoubleTest, WithoutAControllerEveryQueryIsZero) {
    const std::function<std::int32_t()> queries[] = {
        IsStickUp, IsStickDown, IsStickLeft, IsStickRight, GetStickX, GetStickY, GetStickZ, IsStickButton1,
        IsStickButton4, [] { return IsStickButtonHeld(3); }, GetStickSlider1, GetStickSlider4, GetStickRotationX,
        GetStickRotationZ, [] { return GetStickPointOfView(0); }, GetRawStickX, GetRawStickZ};
    // The point of view reads 0 here too, unlike a centred hat on a selected controller, which
    // reads -1.
    for (const auto& query : queries) EXPECT_EQ(query(), 0);
    EXPECT_EQ(Name(), "");
    PushStickUp(10);
    EXPECT_EQ(Error(), 4101);
    // The next command should report the same 4101, so without this reset its check could pass on
    // the old value.
    ClearError();
    StopStickEffects();
    EXPECT_EQ(Error(), 4101);
    ClearError();
    SelectController("");
    EXPECT_EQ(Error(), 4001);
    ListControllers();
    EXPECT_EQ(quillon::core::Record().resultListCount, 0);
    EXPECT_TRUE(double_.calls.empty());
}

TEST_F(ControllerDoubleTest, EffectsCarryTheirDirectionLevelAndLength) {
    double_.devices.push_back(Device("Wheel", true, true));
    SelectController("Wheel");
    ASSERT_EQ(Error(), 0);
    // Drops what the selection itself recorded, so that the counts below cover the effect commands
    // alone.
    double_.calls.clear();

    PushStickFromAngle(50, 45, 1500);
    PushStickSteady(50, 1500);
    PushStickUp(100);
    VibrateStickFast(30, 0);
    DampStick(40, 100);
    auto created = double_.Of("create");
    // Five commands make six effects, since damping needs one per axis. The assertion also keeps
    // the loop below inside the table of expected values.
    ASSERT_EQ(created.size(), 6u);
    struct Expected {
        in::EffectKind kind;
        std::uint32_t direction;
        std::int32_t level;
        std::uint32_t length, period;
        int axis;
    };
    // Directions are hundredths of a degree, so 45 becomes 4500. Levels are percent of 32767 with
    // the fraction cut: 50 gives 16383, 30 gives 9830, 40 gives 13106. Timed lengths come out 50
    // ms longer, as 100 to 150 for damping and 1500 to 1550 for the steady push, but the angled
    // push given 1500 is expected to run for 1050. A vibration of length 0 runs forever.
    const Expected expected[] = {
        {in::EffectKind::kConstant, 4500, 16383, 1050, 0, 0},
        {in::EffectKind::kConstant, 0, 16383, 1550, 0, 0},
        {in::EffectKind::kConstant, 18000, 32767, 100, 0, 0},
        {in::EffectKind::kPeriodic, 0, 9830, in::kEffectForever, 50, 0},
        {in::EffectKind::kDamper, 0, 13106, 150, 0, 0},
        {in::EffectKind::kDamper, 0, 13106, 150, 0, 1},
    };
    for (std::size_t i = 0; i < created.size(); ++i) {
        const in::Effect& e = created[i].effect;
        EXPECT_EQ(e.kind, expected[i].kind) << i;
        EXPECT_EQ(e.direction, expected[i].direction) << i;
        EXPECT_EQ(e.level, expected[i].level) << i;
        EXPECT_EQ(e.lengthMs, expected[i].length) << i;
        EXPECT_EQ(e.periodMs, expected[i].period) << i;
        EXPECT_EQ(e.axis, expected[i].axis) << i;
    }
    EXPECT_EQ(double_.Of("run").size(), 6u);

    // A second push changes slot 1's effect and runs it again.
    double_.calls.clear();
    PushStickUp(20);
    ASSERT_EQ(double_.calls.size(), 2u);
    EXPECT_EQ(double_.calls[0].what, "update");
    // created[2] is the effect of PushStickUp(100), so the same handle shows it was reused; 20
    // percent of 32767 is 6553.
    EXPECT_EQ(double_.calls[0].handle, created[2].handle);
    EXPECT_EQ(double_.calls[0].effect.level, 6553);
    EXPECT_EQ(double_.calls[1].what, "run");

    // A change the device refuses makes the effect again.
    double_.failUpdates = true;
    double_.calls.clear();
    PushStickUp(20);
    // The refused update is itself recorded as calls[0]; release, create and run follow it.
    ASSERT_EQ(double_.calls.size(), 4u);
    EXPECT_EQ(double_.calls[1].what, "release");
    EXPECT_EQ(double_.calls[2].what, "create");
    EXPECT_EQ(double_.calls[3].what, "run");
    double_.failUpdates = false;

    // Angles wrap and negative constant forces push the other way, no further than -100.
    double_.calls.clear();
    PushStickFromAngle(-150, -90, 0);
    // Guards the [0] accesses below, which would read an empty vector if no update was made.
    ASSERT_FALSE(double_.Of("update").empty());
    // -90 wraps to 270 degrees, giving 27000, and -150 is held at -100 percent, giving -32767. The
    // sign stays in the level instead of turning the direction, and duration 0 means forever.
    EXPECT_EQ(double_.Of("update")[0].effect.direction, 27000u);
    EXPECT_EQ(double_.Of("update")[0].effect.level, -32767);
    EXPECT_EQ(double_.Of("update")[0].effect.lengthMs, in::kEffectForever);

    // Checks in the order of the arguments; nothing plays.
    struct Case {
        // Printed when a case fails, to tell which one it was.
        const char* what;
        std::function<void()> command;
        std::int32_t error;
    };
    const Case cases[] = {
        {"magnitude 101", [] { PushStickUp(101); }, 4102},
        {"angle 361", [] { PushStickFromAngle(50, 361, 10); }, 4104},
        {"duration -1", [] { PushStickFromAngle(50, 45, -1); }, 4103},
        {"all three", [] { PushStickFromAngle(101, 361, -1); }, 4102},
        {"vibration duration -1", [] { VibrateStickSlow(10, -1); }, 4103},
    };
    double_.calls.clear();
    for (const Case& c : cases) {
        // Neighbouring cases can expect the same code, so each starts from 0 and cannot pass on an
        // earlier error.
        ClearError();
        c.command();
        EXPECT_EQ(Error(), c.error) << c.what;
    }
    // An empty record shows that bad arguments are rejected before the device is touched.
    EXPECT_TRUE(double_.calls.empty());

    // Stopping stops the six slots made; a selection releases them.
    ClearError();
    StopStickEffects();
    // Stopping keeps the effects on the device; their release comes with the next selection, even
    // of the same controller.
    EXPECT_EQ(double_.Of("stop").size(), 6u);
    double_.calls.clear();
    SelectController("Wheel");
    EXPECT_EQ(double_.Of("release").size(), 6u);
    EXPECT_EQ(double_.Of("centre").size(), 1u);  // the spring starts off
    EnableStickCentring();
    EXPECT_EQ(double_.Of("centre").back().value, 100);
}

TEST_F(ControllerDoubleTest, AnUnpluggedControllerReadsAsNone) {
    auto stick = Device("Stick", false, false);
    stick.state.x = -1000;
    // The high bit marks a button as held.
    stick.state.buttons[0] = 0x80;
    double_.devices.push_back(stick);
    SelectController("Stick");
    EXPECT_EQ(IsStickLeft(), 1);
    EXPECT_EQ(IsStickButton1(), 1);
    double_.devices[0].attached = false;
    EXPECT_EQ(IsStickLeft(), 0);
    EXPECT_EQ(IsStickButton1(), 0);
    // The double would answer polls again from here if it were still open, so the 0 below shows
    // that the failed read made the input code let go of the device.
    double_.devices[0].attached = true;
    EXPECT_EQ(IsStickLeft(), 0);  // until it is selected again
    SelectController("Stick");
    EXPECT_EQ(IsStickLeft(), 1);
}

TEST_F(ControllerDoubleTest, ANameFindsItsControllerWhereverItIs) {
    double_.devices.push_back(Device("Pad", false, false));
    double_.devices.push_back(Device("Stick", false, false));
    double_.devices.push_back(Device("Wheel", true, true));
    // The wanted device is neither first nor last, so picking either end of the list would fail.
    SelectController("Stick");
    EXPECT_EQ(Error(), 0);
    EXPECT_EQ(Name(), "Stick");
    SelectController("");
    EXPECT_EQ(Name(), "Wheel");  // force feedback first
}

// SDL's virtual joysticks: a plain stick (8 axes, 40 buttons, 4 hats) and a device with rumble.
struct RumbleRecord {
    int calls = 0;
    // Starts at 1, so a motor value of 0 in a test proves that the callback wrote it.
    Uint16 low = 1, high = 1;
};
// Global because SDL takes the callback as a plain function pointer, so the lambda cannot capture
// the fixture.
RumbleRecord rumbled;

constexpr const char* kStickName = "Quillon Test Stick";
constexpr const char* kRumblerName = "Quillon Test Rumbler";

class VirtualControllerTest : public CoreTest {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        rumbled = RumbleRecord{};
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        // SDL refuses a description whose version does not match this constant.
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = 8;
        desc.nbuttons = 40;
        desc.nhats = 4;
        desc.name = kStickName;
        stick = Attach(desc);
        // Cleared again so that the second device does not inherit the first one's four hats.
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = 2;
        desc.nbuttons = 4;
        desc.name = kRumblerName;
        desc.Rumble = [](void*, Uint16 low, Uint16 high) {
            ++rumbled.calls;
            rumbled.low = low;
            rumbled.high = high;
            return 0;
        };
        rumbler = Attach(desc);
        ASSERT_NE(stick, nullptr);
        ASSERT_NE(rumbler, nullptr);
        // Runs after both devices are attached, because the selection made at start-up must be
        // able to find them.
        CoreTest::SetUp();
    }
    void TearDown() override {
        CoreTest::TearDown();
        Detach(stick);
        Detach(rumbler);
    }
    // Returns an open joystick, or null if attaching or opening failed; the caller hands it to
    // Detach.
    static SDL_Joystick* Attach(const SDL_VirtualJoystickDesc& desc) {
        int index = SDL_JoystickAttachVirtualEx(&desc);
        return index < 0 ? nullptr : SDL_JoystickOpen(index);
    }
    // Accepts null and sets the pointer to null, so a test may detach a device early and TearDown
    // can still call this. The instance id is read before closing, since the handle is invalid
    // afterwards. It is then matched against the current device indexes, which SDL's detach call
    // expects and which shift as devices come and go.
    static void Detach(SDL_Joystick*& joystick) {
        if (joystick == nullptr) return;
        SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        }
        joystick = nullptr;
    }
    SDL_Joystick* stick = nullptr;
    SDL_Joystick* rumbler = nullptr;
};

TEST_F(VirtualControllerTest, TheStickReadsInThePlatformsUnits) {
    SelectController(kStickName);
    ASSERT_EQ(Error(), 0);
    EXPECT_EQ(Name(), kStickName);
    struct Case {
        Sint16 raw;
        std::int32_t x;
    };
    // The results fit raw * 1000 / 32767 cut toward zero: 32 gives 0.98 and reads 0, 33 gives
    // 1.007 and reads 1. The cut also keeps -32768 at -1000.
    for (Case c : {Case{16384, 500}, Case{-32768, -1000}, Case{32767, 1000}, Case{32, 0}, Case{33, 1}}) {
        SDL_JoystickSetVirtualAxis(stick, 0, c.raw);
        EXPECT_EQ(GetStickX(), c.x) << c.raw;
    }
    // Axis 0 still holds 33 from the last case.
    EXPECT_EQ(GetRawStickX(), 1);
    SDL_JoystickSetVirtualAxis(stick, 3, 0);
    // Rotation is not centred on 0: an axis at rest reads 32768.
    EXPECT_EQ(GetStickRotationX(), 32768);
    // Negative Y is up, and -300 is only about -9 on the 1000 scale, so a slight push already
    // counts.
    SDL_JoystickSetVirtualAxis(stick, 1, -300);
    EXPECT_EQ(IsStickUp(), 1);
    EXPECT_EQ(IsStickDown(), 0);
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHTUP);
    EXPECT_EQ(GetStickPointOfView(0), 4500);
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_CENTERED);
    EXPECT_EQ(GetStickPointOfView(0), -1);
    // The device has four hats, 0 to 3; an index on either side reads as centred.
    EXPECT_EQ(GetStickPointOfView(4), -1);
    EXPECT_EQ(GetStickPointOfView(-1), -1);
    SDL_JoystickSetVirtualButton(stick, 32, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(stick, 5, SDL_PRESSED);
    // Button 32 exists on this 40-button device and is pressed, yet reads 0, while button 5 is
    // reported.
    EXPECT_EQ(IsStickButtonHeld(32), 0);
    EXPECT_EQ(IsStickButtonHeld(5), 1);
    EXPECT_EQ(IsStickButtonHeld(-1), 0);
    EXPECT_EQ(GetStickSlider3(), 0);
}

TEST_F(VirtualControllerTest, TheRumblingDeviceIsChosenAndListedWithForceFeedback) {
    EXPECT_EQ(Name(), kRumblerName);  // selected at start, though attached second
    SelectController(kStickName);
    EXPECT_EQ(Name(), kStickName);
    PushStickUp(50);
    // A selected controller without force feedback gives the same error as having no controller at
    // all.
    EXPECT_EQ(Error(), 4101);
    ClearError();
    SelectController("No Such Controller");
    EXPECT_EQ(Error(), 4001);
    ClearError();

    ListControllers();
    CoreRecord& core = quillon::core::Record();
    ASSERT_EQ(core.resultListCount, 2) << "another controller is attached to this machine";
    // Entries follow the order of attachment in SetUp, and valueA is 1 for the device with force
    // feedback.
    EXPECT_STREQ(core.resultList[0].text, kStickName);
    EXPECT_STREQ(core.resultList[1].text, kRumblerName);
    EXPECT_EQ(core.resultList[0].valueA, 0);
    EXPECT_EQ(core.resultList[1].valueA, 1);
    EXPECT_EQ(core.resultListFlags[0] + core.resultListFlags[1] + core.resultListFlags[2], 3);
}

TEST_F(VirtualControllerTest, ARumbleOnlyDeviceRumblesUntilItIsDetached) {
    SelectController(kRumblerName);
    ASSERT_EQ(Error(), 0);
    VibrateStickFast(50, 200);
    // The fast vibration drives the high motor alone: 50 percent of 65535 is 32767 with the
    // fraction cut.
    EXPECT_EQ(rumbled.low, 0);
    EXPECT_EQ(rumbled.high, 32767);
    VibrateStickSlow(100, 200);
    EXPECT_EQ(rumbled.low, 65535);
    // The slow vibration replaces the fast one, so the high motor drops back to 0.
    EXPECT_EQ(rumbled.high, 0);
    StopStickEffects();
    EXPECT_EQ(rumbled.low, 0);
    EXPECT_EQ(rumbled.high, 0);
    PushStickUp(50);  // no constant force on rumble motors: ignored
    EXPECT_EQ(Error(), 0);

    SDL_JoystickSetVirtualAxis(rumbler, 0, 32767);
    // Moved to full deflection first, so that the 0 after detaching cannot be mistaken for an axis
    // at rest.
    EXPECT_EQ(GetStickX(), 1000);
    Detach(rumbler);
    EXPECT_EQ(GetStickX(), 0);
    EXPECT_EQ(Name(), kRumblerName);  // the name stays until the next selection
}

// A device SDL knows as a game controller reads in the layout games expect: sticks, triggers
// as Z, face and shoulder buttons first, the d-pad as hat 0.
TEST_F(VirtualControllerTest, AGameControllerReadsInItsOwnLayout) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Quillon Test Pad";
    // Attached after the core has started, so the test has to select it by name.
    SDL_Joystick* pad = Attach(desc);
    ASSERT_NE(pad, nullptr);
    SelectController("Quillon Test Pad");
    ASSERT_EQ(Error(), 0);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 16384);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 0);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    // SDL maps the whole axis range of a trigger, so released is -32768; a raw 0 would count as
    // half pressed.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_PRESSED);
    EXPECT_EQ(GetStickX(), 500);
    EXPECT_EQ(GetStickRotationX(), 32768);
    EXPECT_EQ(GetStickZ(), 1000);  // left trigger full, right released
    // SDL's own number for this button is 9; here it follows the four face buttons, at index 4.
    EXPECT_EQ(IsStickButtonHeld(4), 1);  // left shoulder is the fifth button
    EXPECT_EQ(IsStickButton1(), 0);
    // The d-pad arrives as buttons, and up with right combine to 45 degrees. The device has no
    // real hats, so hat 1 reads centred.
    EXPECT_EQ(GetStickPointOfView(0), 4500);
    EXPECT_EQ(GetStickPointOfView(1), -1);
    // TearDown handles stick and rumbler alone, so this third device is removed here.
    Detach(pad);
}

}  // namespace
