// Objects that come and go: for 4000 frames a new sphere of 40 rows and columns each frame,
// drawn once and deleted unless it is the fiftieth, so that the survivors lie scattered through
// the pools (the resident memory before and after); and 16,000 objects deleted one by one (the
// time it takes).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "quillon.h"

namespace {

constexpr int kFrames = 4000, kDeleted = 16000;

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

void Churn() {
    for (int frame = 0; frame < 10; ++frame) PresentFrame();
    double before = ResidentMegabytes();
    auto start = std::chrono::steady_clock::now();
    int live = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        int n = 1 + frame;
        MakeObjectSphere(n, 1, 40, 40);
        PositionObject(n, static_cast<float>(frame % 11) * 2 - 10, static_cast<float>(frame / 11 % 9) * 2 - 8, 20);
        PresentFrame();
        if (frame % 50 == 0) {
            ++live;
        } else {
            DeleteObject(n);
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("churn: %d frames, a sphere of 1681 vertices made each, %d kept, in %.1f s\n", kFrames, live, seconds);
    std::printf("resident memory: %.1f MB before, %.1f MB after (%+.1f MB)\n", before, ResidentMegabytes(),
                ResidentMegabytes() - before);
    DeleteObjects(1, kFrames);
}

void DeleteMany() {
    for (int n = 1; n <= kDeleted; ++n) MakeObjectCube(n, 1);
    PresentFrame();
    auto start = std::chrono::steady_clock::now();
    for (int n = 1; n <= kDeleted; ++n) DeleteObject(n);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("deleting %d objects one by one: %.3f s\n", kDeleted, seconds);
}

}  // namespace

void GameMain() {
    SetFrameRateLimit(0);
    Churn();
    DeleteMany();
}
