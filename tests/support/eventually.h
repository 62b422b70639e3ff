// Waiting in tests for something the engine's message pump brings about.
#pragma once

#include <chrono>
#include <functional>

#include "platform/window/window.h"
#include "quillon/core.h"

namespace quillon::testing {

// Pumps the engine's messages until the condition holds or two seconds pass.
inline bool Eventually(const std::function<bool()>& condition) {
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
        PumpMessages();
        if (condition()) return true;
        platform::SleepMilliseconds(5);
    }
    return false;
}

}  // namespace quillon::testing
