// Data files beside the C library, in one run: 16 MiB written and read four bytes at a time
// through WriteFileLong and ReadFileLong and through fwrite and fread on a std::FILE; and a
// tree of 2000 files (64 MiB) packed and unpacked beside `cp -r`.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quillon.h"

namespace fs = std::filesystem;

namespace {

// Compares the engine's data files with the plain system route in two timed contests. Everything
// happens in a temporary folder named after the process, which main makes current and deletes at
// the end. The first contest writes and reads back the same run of integers through each
// interface; the second packs and unpacks a folder tree beside a recursive copy. Milliseconds
// times each piece of work, and the verdicts compare medians of five alternated runs.
constexpr std::int32_t kLongs = 16 * 1024 * 1024 / 4;
constexpr int kFiles = 2000, kFileBytes = 32 * 1024, kRuns = 5;

template <typename Work>
double Milliseconds(Work work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes the vector by value, so sorting leaves the caller's list alone. The list must not be
// empty; with five runs the result is index 2.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Storing each sum in a volatile keeps the compiler from dropping the loops that read the values.
volatile std::int32_t sink;

}  // namespace

int main() {
    fs::path folder = fs::temp_directory_path() / ("quillon-files-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The bare file names below, and the shell's cp command, resolve against this folder.
    fs::current_path(folder);

    std::vector<double> ours, theirs;
    for (int run = 0; run < kRuns; ++run) {
        // Each run creates this file afresh; for the other one fopen's "wb" mode does the
        // emptying.
        fs::remove("ours.dat");
        ours.push_back(Milliseconds([] {
            OpenDataFileWrite(1, "ours.dat");
            for (std::int32_t i = 0; i < kLongs; ++i) WriteFileLong(1, i);
            CloseDataFile(1);
            OpenDataFileRead(1, "ours.dat");
            std::int32_t sum = 0;
            for (std::int32_t i = 0; i < kLongs; ++i) sum += ReadFileLong(1);
            CloseDataFile(1);
            sink = sum;
        }));
        theirs.push_back(Milliseconds([] {
            std::FILE* out = std::fopen("theirs.dat", "wb");
            for (std::int32_t i = 0; i < kLongs; ++i) std::fwrite(&i, 4, 1, out);
            std::fclose(out);
            std::FILE* in = std::fopen("theirs.dat", "rb");
            std::int32_t sum = 0, value = 0;
            for (std::int32_t i = 0; i < kLongs; ++i) {
                if (std::fread(&value, 4, 1, in) == 1) sum += value;
            }
            std::fclose(in);
            sink = sum;
        }));
    }
    double valueRatio = Median(ours) / Median(theirs);
    std::printf("%-44s %10s\n", "16 MiB, four bytes at a time (write + read)", "median ms");
    std::printf("%-44s %10.1f\n", "WriteFileLong + ReadFileLong", Median(ours));
    std::printf("%-44s %10.1f\n", "fwrite + fread on a std::FILE", Median(theirs));
    std::printf("ratio %.2f; within 1.5x: %s\n\n", valueRatio, valueRatio <= 1.5 ? "yes" : "no");

    // 2000 files of 32 KiB in 20 folders.
    std::string bytes(kFileBytes, '\0');
    for (int f = 0; f < kFiles; ++f) {
        // Files are dealt out by remainder: file 21 goes to folder1, and each folder ends up with
        // 100.
        fs::path file = folder / "tree" / ("folder" + std::to_string(f % 20)) / ("file" + std::to_string(f) + ".bin");
        fs::create_directories(file.parent_path());
        for (int i = 0; i < kFileBytes; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(i * 31 + f);
        std::ofstream(file, std::ios::binary) << bytes;
    }
    std::vector<double> packing, copying;
    for (int run = 0; run < kRuns; ++run) {
        fs::remove_all("unpacked");
        fs::remove("tree.pack");
        // Flushes writes left from earlier steps, so that their disk traffic is not charged to the
        // work timed next.
        sync();
        // Covers the round trip, so the data is written twice, once into the pack and once as
        // files; cp writes it once but also pays for starting a shell.
        packing.push_back(Milliseconds([] {
            OpenDataFileWrite(2, "tree.pack");
            PackFolder(2, "tree");
            CloseDataFile(2);
            OpenDataFileRead(2, "tree.pack");
            UnpackFolder(2, "unpacked");
            CloseDataFile(2);
        }));
        fs::remove_all("copied");
        sync();
        copying.push_back(Milliseconds([] {
            if (std::system("cp -r tree copied") != 0) std::fprintf(stderr, "cp failed\n");
        }));
    }
    double treeRatio = Median(packing) / Median(copying);
    std::printf("%-44s %10s\n", "2000 files, 64 MiB", "median ms");
    std::printf("%-44s %10.1f\n", "PackFolder + UnpackFolder", Median(packing));
    std::printf("%-44s %10.1f\n", "cp -r", Median(copying));
    std::printf("ratio %.2f; within 2x: %s\n", treeRatio, treeRatio <= 2.0 ? "yes" : "no");
    // Steps out of the folder before deleting it.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
    return 0;
}
