// The message pump, the loop-continue test and the waiting commands.
#include "core_internal.h"
#include "platform/window/window.h"

using namespace quillon;

int PumpMessages() {
    core::CoreState& s = core::State();
    if (s.quitReceived) return 1;
    platform::Message message;
    while (platform::PeekMessage(&message)) {
        if (message.message == platform::kMsgQuit) {
            s.quitReceived = true;
            return 1;
        }
        platform::TranslateMessage(message);
        platform::DispatchMessage(message);
    }
    if (s.sleepAfterPump) platform::SleepMilliseconds(1);
    return 0;
}

int IdleStep() {
    int result = PumpMessages();
    core::RunPerPassHooks();
    if (core::State().displayReady && core::State().automaticRefresh) core::FrameSync();
    return result;
}

bool IsAppRunning() {
    if (!core::State().quit) return true;
    platform::PostQuitMessage(0);
    return false;
}

void WaitMilliseconds(std::uint32_t milliseconds) {
    // Elapsed time is taken as a difference so that the clock's wrap-around cannot end or
    // stretch the wait.
    std::uint32_t start = platform::MillisecondClock();
    while (platform::MillisecondClock() - start <= milliseconds) {
        if (IdleStep() == 1) break;
    }
}

namespace {

// Waits for a state value to be released and then set again; see WaitForKey.
template <typename Read>
int WaitForPress(Read held) {
    int result = 0;
    if (held() != 0) {
        while (held() != 0) {
            result = IdleStep();
            if (result == 1) {
                if (held() != 0) return static_cast<int>(held());
                break;
            }
        }
    }
    while (result != 1 && held() == 0) result = IdleStep();
    return result;
}

}  // namespace

int WaitForKey() {
    return WaitForPress([] { return static_cast<std::uint32_t>(core::State().heldKey); });
}

int WaitForMouseButton() {
    return WaitForPress([] { return core::Record().mouseButtons; });
}
