// Nanoseconds per call of three vector commands over 10,000 live values at scattered numbers,
// beside the bare maths operation on the same values held in an array.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/gfxutil/maths.h"
#include "quillon/vectors.h"

namespace {

namespace maths = quillon::platform::gfxutil;
// Measures what the numbered vector and matrix commands cost over the plain maths functions. Setup
// creates values under random numbers and fills parallel arrays for the bare versions. Each
// command is then timed next to its bare counterpart with the same sequence of picks. Results are
// written back into the pools they are read from, so later measurements work on what earlier ones
// left, and the order of the blocks affects the data.
constexpr int kValues = 10000, kCalls = 2000000;

// Hands the work a call count and lets it loop by itself, so the timer is read just twice. The
// untimed first pass makes 200,000 calls and the timed one 2,000,000; 0.1 seconds for the latter
// would be 50 ns per call.
template <typename Work>
double NanosecondsPerCall(Work work) {
    work(kCalls / 10);  // warm up
    auto start = std::chrono::steady_clock::now();
    work(kCalls);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kCalls;
}

}  // namespace

int main() {
    std::mt19937 random(42);
    std::uniform_int_distribution<std::int32_t> anyNumber;
    std::uniform_real_distribution<float> component(-10, 10);
    // Vectors and matrices at scattered numbers, and the same values in arrays for the bare
    // operations.
    std::vector<std::int32_t> vectors(kValues), matrices(kValues);
    std::vector<maths::Vector3> bareVectors(kValues);
    std::vector<maths::Matrix> bareMatrices(kValues);
    for (int i = 0; i < kValues; ++i) {
        vectors[i] = anyNumber(random);
        matrices[i] = anyNumber(random);
        // Flipping the lowest bit gives the vector and matrix of one round different numbers: if
        // both drew 8, the matrix takes 9.
        if (vectors[i] == matrices[i]) matrices[i] ^= 1;
        CreateVector3(vectors[i]);
        float x = component(random), y = component(random), z = component(random);
        SetVector3(vectors[i], x, y, z);
        bareVectors[i] = {x, y, z};
        CreateMatrix(matrices[i]);
        // The three components double as the yaw, pitch and roll angles, so one draw of random
        // values fills both kinds.
        RotateYawPitchRollMatrix(matrices[i], x, y, z);
        bareMatrices[i] = maths::MatrixRotationYawPitchRoll(x, y, z);
        bareMatrices[i].m[3][0] = 1;
    }
    std::vector<int> picks(4096);
    for (int& p : picks) p = static_cast<int>(random() % kValues);
    // Picks are drawn beforehand so that the generator's cost stays out of the timings. The mask
    // wraps the index and relies on the table size being a power of two: 4096 becomes 0 and 4097
    // becomes 1.
    auto pick = [&](int i) { return picks[static_cast<std::size_t>(i) & 4095]; };
    // A volatile write can't be dropped, so storing a result here helps keep the optimiser from
    // discarding the bare loops.
    volatile float sink = 0;

    double add = NanosecondsPerCall([&](int calls) {
        // The destination is pick i and the sources are picks i + 1 and i + 2, so the calls jump
        // about the pool instead of walking through it in order.
        for (int i = 0; i < calls; ++i) AddVector3(vectors[pick(i)], vectors[pick(i + 1)], vectors[pick(i + 2)]);
    });
    double addBare = NanosecondsPerCall([&](int calls) {
        for (int i = 0; i < calls; ++i) bareVectors[pick(i)] = maths::Add(bareVectors[pick(i + 1)], bareVectors[pick(i + 2)]);
        sink = bareVectors[0].x;
    });
    double product = NanosecondsPerCall([&](int calls) {
        for (int i = 0; i < calls; ++i) MultiplyMatrix(matrices[pick(i)], matrices[pick(i + 1)], matrices[pick(i + 2)]);
    });
    double productBare = NanosecondsPerCall([&](int calls) {
        for (int i = 0; i < calls; ++i) {
            bareMatrices[pick(i)] = maths::MatrixMultiply(bareMatrices[pick(i + 1)], bareMatrices[pick(i + 2)]);
        }
        sink = bareMatrices[0].m[0][0];
    });
    double transform = NanosecondsPerCall([&](int calls) {
        // Reads the matrices as the product loop above left them.
        for (int i = 0; i < calls; ++i) TransformVectorCoordinates3(vectors[pick(i)], vectors[pick(i + 1)], matrices[pick(i + 2)]);
    });
    double transformBare = NanosecondsPerCall([&](int calls) {
        for (int i = 0; i < calls; ++i) {
            bareVectors[pick(i)] = maths::TransformCoord(bareVectors[pick(i + 1)], bareMatrices[pick(i + 2)]);
        }
        sink = bareVectors[0].y;
    });
    (void)sink;
    std::printf("%-28s %12s %12s\n", "ns per call", "command", "bare maths");
    std::printf("%-28s %12.1f %12.1f\n", "AddVector3", add, addBare);
    std::printf("%-28s %12.1f %12.1f\n", "MultiplyMatrix (product)", product, productBare);
    std::printf("%-28s %12.1f %12.1f\n", "TransformVectorCoordinates3", transform, transformBare);
    // Only the command times decide the verdict; the bare times are there for comparison. The exit
    // code is 0 either way.
    bool within = add < 100 && product < 100 && transform < 100;
    std::printf("every command under 100 ns: %s\n", within ? "yes" : "no");
    return 0;
}
