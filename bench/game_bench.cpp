// Runs Crater Hopper's own loop for 600 frames (after 30 to settle) and reports the interval
// between frames: the mean, the 99th percentile and the largest.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "core/core_internal.h"
#include "platform/window/window.h"
#include "quillon.h"

void GameMain();

namespace {

constexpr int kWarmUp = 30, kFrames = 600;
std::vector<std::uint64_t> frameStarts;

// Called by the frame sync once per frame, as the frame begins.
void MarkFrame() {
    frameStarts.push_back(quillon::platform::HighResolutionCounter());
    if (frameStarts.size() == kWarmUp + kFrames + 1) quillon::core::State().quit = true;
}

}  // namespace

int main() {
    if (chdir(QUILLON_GAME_FOLDER) != 0) return 1;
    EngineStart();
    quillon::core::Modules().inputFrame = MarkFrame;
    GameMain();
    ShutdownEngine();
    if (frameStarts.size() < kWarmUp + kFrames + 1) {
        std::fprintf(stderr, "the game stopped early\n");
        return 1;
    }
    double frequency = static_cast<double>(quillon::platform::HighResolutionFrequency());
    std::vector<double> intervals;
    for (std::size_t i = kWarmUp + 1; i < frameStarts.size(); ++i) {
        intervals.push_back(static_cast<double>(frameStarts[i] - frameStarts[i - 1]) * 1000.0 / frequency);
    }
    double mean = std::accumulate(intervals.begin(), intervals.end(), 0.0) / static_cast<double>(intervals.size());
    std::sort(intervals.begin(), intervals.end());
    double p99 = intervals[intervals.size() * 99 / 100];
    std::printf("game loop over %d frames: mean %.3f ms, 99th percentile %.3f ms, largest %.3f ms\n", kFrames, mean, p99,
                intervals.back());
    std::printf("mean within 15 +/- 0.5 ms: %s; 99th percentile under 17 ms: %s\n",
                mean >= 14.5 && mean <= 15.5 ? "yes" : "no", p99 < 17.0 ? "yes" : "no");
    return 0;
}
