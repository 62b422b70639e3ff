/*
 * Reads the monotonic clock, which setting the wall clock does not move, and sleeps for whole
 * milliseconds.
 */
#include <time.h>

#include "window.h"

namespace quillon::platform {

namespace {
std::uint64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}
}  // namespace

// Wraps around like a 32-bit millisecond counter; callers compare differences.
namespace {
// While null, MillisecondClock reads the real clock; a source set here leaves
// HighResolutionCounter and SleepMilliseconds in real time.
std::uint32_t (*clockSource)() = nullptr;
}

std::uint32_t MillisecondClock() {
    if (clockSource) return clockSource();
    return static_cast<std::uint32_t>(MonotonicNanoseconds() / 1000000u);
}

void SetMillisecondClockSource(std::uint32_t (*source)()) { clockSource = source; }

std::uint64_t HighResolutionCounter() { return MonotonicNanoseconds(); }

std::uint64_t HighResolutionFrequency() { return 1000000000u; }

void SleepMilliseconds(std::uint32_t milliseconds) {
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal ends nanosleep early with the unslept time written back to wait, so the loop sleeps
    // only the remainder.
    while (nanosleep(&wait, &wait) != 0) {
    }
}

}  // namespace quillon::platform
