// A small game for the end-to-end test: it names its window so that the test can find it,
// loops until the engine says to stop, and says so.
#include <cstdio>

#include "quillon.h"

void GameMain() {
    std::printf("loop started\n");
    std::fflush(stdout);
    SetFrameRateLimit(60);
    while (IsAppRunning()) PresentFrame();
    std::printf("loop ended\n");
}
