// Objects that come and go: for 4000 frames a new sphere of 40 rows and columns each frame,
// drawn once and deleted unless it is the fiftieth, so that the survivors lie scattered through
// the pools (the resident memory before and after); and 16,000 objects deleted one by one (the
// time it takes). FRAMES sets another number of frames.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "objects/buffer_pools.h"
#include "quillon.h"

namespace {

const int kFrames = std::getenv("FRAMES") ? std::atoi(std::getenv("FRAMES")) : 4000;
constexpr int kDeleted = 16000;

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

double HeapMegabytes() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

void Churn() {
    for (int frame = 0; frame < 10; ++frame) PresentFrame();
    double before = ResidentMegabytes(), heapBefore = HeapMegabytes();
    auto start = std::chrono::steady_clock::now();
    int live = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        int n = 1 + frame;
        MakeObjectSphere(n, 1, 40, 40);
        PositionObject(n, static_cast<float>(frame % 11) * 2 - 10, static_cast<float>(frame / 11 % 9) * 2 - 8, 20);
        PresentFrame();
        if ((frame + 1) % 1000 == 0) {
            std::printf("  after %d frames: %.1f MB resident, %.1f MB heap in use\n", frame + 1, ResidentMegabytes(), HeapMegabytes());
        }
        if (frame % 50 == 0) {
            ++live;
        } else {
            DeleteObject(n);
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("churn: %d frames, a sphere of 40 rows and columns made each, %d kept, in %.1f s\n", kFrames, live, seconds);
    std::printf("resident memory: %.1f MB before, %.1f MB after (%+.1f MB); heap in use %.1f MB before, %.1f MB after\n",
                before, ResidentMegabytes(), ResidentMegabytes() - before, heapBefore, HeapMegabytes());
    quillon::objects::PoolFigures pools = quillon::objects::PoolUsage();
    std::printf("pools: %zu vertex pools of %llu vertices in all (%llu free), %zu index pools of %llu indices (%llu free)\n",
                pools.vertexPools, static_cast<unsigned long long>(pools.vertexCapacity),
                static_cast<unsigned long long>(pools.vertexFree), pools.indexPools,
                static_cast<unsigned long long>(pools.indexCapacity), static_cast<unsigned long long>(pools.indexFree));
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
