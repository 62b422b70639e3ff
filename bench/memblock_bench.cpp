// A 512 x 512 32-bit image through a memory block (ImageToBlock, BlockToImage) beside the
// image module's own data calls (GetImageData, SetImageData), in one run: what the block's
// extra copy costs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "display/display_state.h"
#include "images/image_module.h"
#include "quillon.h"

using namespace quillon;

namespace {

constexpr int kSide = 512, kRounds = 40, kRuns = 7;

template <typename Work>
double MillisecondsPerRound(Work work) {
    work();  // warm up
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

void DataCalls() {
    std::int32_t width = 0, height = 0, bits = 0;
    std::uint8_t* texels = nullptr;
    std::uint32_t size = 0;
    images::GetImageData(1, &width, &height, &bits, &texels, &size, 1);
    images::SetImageData(2, width, height, bits, texels);
    images::GetImageData(1, nullptr, nullptr, nullptr, &texels, nullptr, 0);
}

void ThroughBlock() {
    ImageToBlock(1, 1);
    BlockToImage(2, 1);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    EngineStart();
    if (display::GetDisplayDevice() == nullptr) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    std::vector<std::uint32_t> argb(kSide * kSide);
    for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    images::SetImageData(1, kSide, kSide, 32, reinterpret_cast<const std::uint8_t*>(argb.data()));
    // Alternate the two paths so that the machine's noise hits both alike; take medians.
    std::vector<double> data, block;
    for (int run = 0; run < kRuns; ++run) {
        data.push_back(MillisecondsPerRound(DataCalls));
        block.push_back(MillisecondsPerRound(ThroughBlock));
    }
    double ratio = Median(block) / Median(data);
    std::printf("%-40s %10s\n", "512 x 512 x 32 image, ms per round trip", "median");
    std::printf("%-40s %10.3f\n", "GetImageData + SetImageData", Median(data));
    std::printf("%-40s %10.3f\n", "ImageToBlock + BlockToImage", Median(block));
    std::printf("ratio %.3f; within 1.25x: %s\n", ratio, ratio <= 1.25 ? "yes" : "no");
    ShutdownEngine();
    return 0;
}
