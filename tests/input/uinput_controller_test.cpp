// Force feedback through the kernel: a uinput device with axes, buttons and force feedback
// (constant, sine, damper, gain, auto-centre) that answers upload requests and records each
// effect. Machines without /dev/uinput (most containers) skip it.
#include <SDL.h>
#include <fcntl.h>
#include <linux/uinput.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/core_fixture.h"
#include "quillon/input.h"

namespace {

// The kernel device gets this name and SDL's joystick list is searched for it, so both sides must
// use the same constant.
constexpr const char* kWheelName = "Quillon Test Force Wheel";

// A uinput device that takes every effect uploaded to it and keeps a copy.
class ForceDevice {
public:
    // Declares the buttons, axes and effects first, since uinput takes them only before
    // UI_DEV_CREATE, and starts the answering thread once the device exists. False means the
    // device could not be opened or made.
    bool Create() {
        // Non-blocking, so that Answer can read until nothing is left and then look at stop_ again
        // instead of hanging in read.
        fd_ = open("/dev/uinput", O_RDWR | O_NONBLOCK);
        if (fd_ < 0) return false;
        ioctl(fd_, UI_SET_EVBIT, EV_KEY);
        ioctl(fd_, UI_SET_KEYBIT, BTN_TRIGGER);
        ioctl(fd_, UI_SET_KEYBIT, BTN_THUMB);
        ioctl(fd_, UI_SET_EVBIT, EV_ABS);
        ioctl(fd_, UI_SET_EVBIT, EV_FF);
        for (int bit : {FF_CONSTANT, FF_PERIODIC, FF_SINE, FF_DAMPER, FF_GAIN, FF_AUTOCENTER}) ioctl(fd_, UI_SET_FFBIT, bit);
        for (int axis : {ABS_X, ABS_Y}) {
            ioctl(fd_, UI_SET_ABSBIT, axis);
            uinput_abs_setup abs{};
            abs.code = static_cast<__u16>(axis);
            abs.absinfo.minimum = -32768;
            abs.absinfo.maximum = 32767;
            ioctl(fd_, UI_ABS_SETUP, &abs);
        }
        uinput_setup setup{};
        setup.id.bustype = BUS_USB;
        setup.id.vendor = 0x1234;
        setup.id.product = 0x5678;
        std::snprintf(setup.name, sizeof setup.name, "%s", kWheelName);
        // The kernel refuses a force-feedback device that has room for no effects.
        setup.ff_effects_max = 16;
        if (ioctl(fd_, UI_DEV_SETUP, &setup) < 0 || ioctl(fd_, UI_DEV_CREATE) < 0) return false;
        answering_ = std::thread([this] { Answer(); });
        return true;
    }
    // The thread uses fd_, so it is joined before the device is destroyed and closed. This also
    // works when Create failed or never ran: there is no thread to join then, and fd_ may still be
    // -1.
    ~ForceDevice() {
        stop_ = true;
        if (answering_.joinable()) answering_.join();
        if (fd_ >= 0) {
            ioctl(fd_, UI_DEV_DESTROY);
            close(fd_);
        }
    }
    // Hands out a copy made under the lock, because the answering thread may add to the list at
    // any moment.
    std::vector<ff_effect> Uploaded() {
        std::lock_guard<std::mutex> lock(mutex_);
        return uploaded_;
    }

private:
    // A program that uploads or erases an effect waits in the kernel until this thread has
    // answered with the matching begin and end calls. Without it, the engine's call in the test
    // would stall.
    void Answer() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms limit bounds how long the destructor waits for the thread to notice stop_.
            if (poll(&p, 1, 20) <= 0) continue;
            input_event event{};
            while (read(fd_, &event, sizeof event) == sizeof event) {
                if (event.type != EV_UINPUT) continue;
                if (event.code == UI_FF_UPLOAD) {
                    uinput_ff_upload upload{};
                    upload.request_id = static_cast<__u32>(event.value);
                    // The begin call uses the request id to fill in the effect being uploaded, so
                    // the copy can be taken only after it.
                    ioctl(fd_, UI_BEGIN_FF_UPLOAD, &upload);
                    {
                        // The copy is stored before the end call lets the uploader go on, and the
                        // inner scope releases the lock before that call.
                        std::lock_guard<std::mutex> lock(mutex_);
                        uploaded_.push_back(upload.effect);
                    }
                    // Zero tells the kernel that the device accepts the effect.
                    upload.retval = 0;
                    ioctl(fd_, UI_END_FF_UPLOAD, &upload);
                } else if (event.code == UI_FF_ERASE) {
                    uinput_ff_erase erase{};
                    erase.request_id = static_cast<__u32>(event.value);
                    ioctl(fd_, UI_BEGIN_FF_ERASE, &erase);
                    erase.retval = 0;
                    ioctl(fd_, UI_END_FF_ERASE, &erase);
                }
            }
        }
    }
    int fd_ = -1;
    // Set by the destructor's thread and read by the answering one, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread answering_;
    std::mutex mutex_;
    std::vector<ff_effect> uploaded_;
};

class UinputControllerTest : public CoreTest {
protected:
    void SetUp() override {
        if (access("/dev/uinput", W_OK) != 0) {
            GTEST_SKIP() << "no writable /dev/uinput here (the kernel lacks uinput, or a container hides it)";
        }
        ASSERT_TRUE(wheel.Create()) << "uinput refused the device";
        // Without udev, SDL finds haptic devices when its haptic subsystem starts: start it again.
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC), 0);
        // A plain virtual stick as well: the force-feedback device wins whatever the order.
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.naxes = 2;
        desc.nbuttons = 2;
        desc.name = "Quillon Test Plain Stick";
        stickIndex = SDL_JoystickAttachVirtualEx(&desc);
        // The device appears once SDL has seen it.
        auto start = std::chrono::steady_clock::now();
        // SDL notices new devices while it updates, so the loop keeps updating for up to five
        // seconds.
        while (!Attached() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
            SDL_JoystickUpdate();
            SDL_Delay(20);
        }
        ASSERT_TRUE(Attached()) << "SDL never saw the uinput device";
        // The engine's core starts last, when both the wheel and the plain stick are already there
        // to choose from.
        CoreTest::SetUp();
    }
    void TearDown() override {
        // TearDown runs after a skip too, but then the core was never set up and must not be torn
        // down.
        if (IsSkipped()) return;
        CoreTest::TearDown();
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        }
    }
    static bool Attached() {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            // SDL may answer null for a name, which strcmp could not take.
            const char* name = SDL_JoystickNameForIndex(i);
            if (name && std::strcmp(name, kWheelName) == 0) return true;
        }
        return false;
    }
    ForceDevice wheel;
    int stickIndex = -1;
};

TEST_F(UinputControllerTest, EffectsReachTheKernelDevice) {
    char* name = GetControllerName();
    EXPECT_STREQ(name, kWheelName);  // force feedback first
    std::free(name);
    PushStickFromAngle(50, 45, 1500);
    EXPECT_EQ(*record().errorHandler, 0);
    std::vector<ff_effect> uploaded;
    // Allows about a second for the upload to show up in the wheel's list.
    for (int i = 0; i < 100 && uploaded.empty(); ++i) {
        uploaded = wheel.Uploaded();
        SDL_Delay(10);
    }
    ASSERT_FALSE(uploaded.empty());
    const ff_effect& e = uploaded.back();
    EXPECT_EQ(e.type, FF_CONSTANT);
    EXPECT_EQ(e.replay.length, 1050);
    // 50 percent of the largest level, 32767, is 16383.5, cut to 16383.
    EXPECT_EQ(e.u.constant.level, 16383);
    // The kernel counts a full turn as 0x10000, so 45 degrees is an eighth of it, 0x2000.
    EXPECT_EQ(e.direction, 0x2000);
}

}  // namespace
