// Objects that come and go: 88 spheres of which all but one in fifty are deleted and made
// again every frame for 4000 frames, a different one in fifty kept each frame, so that
// survivors lie scattered through the pools (the resident memory before and after); and 16,000
// objects deleted one by one (the time it takes).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "quillon.h"

namespace {

constexpr int kSpheres = 88, kFrames = 4000, kDeleted = 16000;

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

void MakeSphere(int n) {
    MakeObjectSphere(n, 1);
    PositionObject(n, static_cast<float>(n % 11) * 2 - 10, static_cast<float>(n / 11) * 2 - 8, 20);
}

void Churn() {
    for (int n = 1; n <= kSpheres; ++n) MakeSphere(n);
    for (int frame = 0; frame < 10; ++frame) PresentFrame();
    double before = ResidentMegabytes();
    auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kFrames; ++frame) {
        for (int n = 1; n <= kSpheres; ++n) {
            if ((n + frame) % 50 == 0) continue;  // the survivors keep their places in the pools
            DeleteObject(n);
            MakeSphere(n);
        }
        PresentFrame();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("churn: %d spheres, %d replaced a frame, %d frames in %.1f s\n", kSpheres, kSpheres - 2, kFrames, seconds);
    std::printf("resident memory: %.1f MB before, %.1f MB after (%+.1f MB)\n", before, ResidentMegabytes(),
                ResidentMegabytes() - before);
    DeleteObjects(1, kSpheres);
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
