// Parsing and writing a 50 MB object (1,000 meshes of 2,000 vertices with indices) in memory,
// in MB per second, beside a plain copy of the same bytes.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "objects/object_format.h"

using namespace quillon::objects;

namespace {

template <typename Work>
double Seconds(Work work) {
    // The steady clock cannot be set back, so a change of the system time does not disturb a
    // measurement.
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    Object object;
    object.rootFrame = std::make_unique<Frame>();
    // The frames form one chain of siblings. The root carries no mesh, so 1,000 meshes make 1,001
    // frames.
    Frame* last = object.rootFrame.get();
    for (int i = 0; i < 1000; ++i) {
        auto mesh = std::make_unique<Mesh>();
        mesh->fvf = 0x102;  // position and one texture coordinate set: 20 bytes
        mesh->vertexStride = 20;
        mesh->vertexCount = 2000;
        mesh->vertexData.resize(2000 * 20);
        // The cast keeps the low eight bits, and adding i makes the data differ between
        // neighbouring meshes: b = 9 in mesh 1 gives 280, stored as 24.
        for (std::size_t b = 0; b < mesh->vertexData.size(); ++b) mesh->vertexData[b] = static_cast<std::uint8_t>(b * 31 + i);
        mesh->indexCount = 5994;
        mesh->indexData.resize(5994);
        // The remainder keeps each index below the 2,000 vertices: k = 300 gives 2100 % 2000 =
        // 100. The 5,994 indices are three for each of the 1,998 primitives.
        for (std::size_t k = 0; k < mesh->indexData.size(); ++k) mesh->indexData[k] = static_cast<std::uint16_t>((k * 7) % 2000);
        mesh->drawVertexCount = 2000;
        mesh->drawPrimitiveCount = 1998;
        last->sibling = std::make_unique<Frame>();
        last = last->sibling.get();
        last->mesh = std::move(mesh);
    }
    std::vector<std::uint8_t> bytes;
    double write = 0, parse = 0, copy = 0;
    const int rounds = 5;
    std::unique_ptr<Object> loaded;
    std::vector<std::uint8_t> copied;
    for (int r = 0; r < rounds; ++r) {
        write += Seconds([&] { SerialiseObject(object, &bytes); });
        // From the second round on, the assignment also destroys the object of the round before,
        // and that time counts as parsing.
        parse += Seconds([&] { loaded = ParseObject(bytes.data(), bytes.size()); });
        copy += Seconds([&] { copied.assign(bytes.begin(), bytes.end()); });
        if (!loaded) {
            std::fprintf(stderr, "the object did not parse\n");
            return 1;
        }
    }
    // The size is multiplied by the rounds because the three times are sums over all rounds.
    double megabytes = static_cast<double>(bytes.size()) / 1e6 * rounds;
    std::printf("object of %.1f MB\n", static_cast<double>(bytes.size()) / 1e6);
    std::printf("%-10s %10.0f MB/s\n%-10s %10.0f MB/s\n%-10s %10.0f MB/s\n", "parse", megabytes / parse, "write",
                megabytes / write, "copy", megabytes / copy);
    // The threshold only changes the printed word; the exit code is 0 either way.
    std::printf("parsing at least 500 MB/s: %s\n", megabytes / parse >= 500 ? "yes" : "no");
    return 0;
}
