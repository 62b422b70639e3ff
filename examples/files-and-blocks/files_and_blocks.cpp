// Files and memory blocks: a table of scores kept in a data file (written, then read back
// every frame it changes), the files of the folder found by a scan, and a picture computed
// into a memory block and turned into an image. Space adds a score and saves the table;
// Escape ends the program.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quillon.h"

namespace {

constexpr std::int32_t kFile = 1, kBlock = 1, kPicture = 1;  // data file, block, image
constexpr const char* kTable = "scores.dat";

struct Score {
    std::string name;
    std::int32_t points;
};

void SaveScores(const std::vector<Score>& scores) {
    if (FileExists(kTable)) RemoveFile(kTable);  // a data file is never written over
    OpenDataFileWrite(kFile, kTable);
    WriteFileLong(kFile, static_cast<std::int32_t>(scores.size()));
    for (const Score& s : scores) {
        WriteFileLine(kFile, s.name.c_str());
        WriteFileLong(kFile, s.points);
    }
    CloseDataFile(kFile);
}

std::vector<Score> LoadScores() {
    std::vector<Score> scores;
    if (!FileExists(kTable)) return scores;
    OpenDataFileRead(kFile, kTable);
    std::int32_t count = ReadFileLong(kFile);
    for (std::int32_t i = 0; i < count && !IsDataFileAtEnd(kFile); ++i) {
        char* name = ReadFileLine(kFile);
        scores.push_back({name ? name : "", ReadFileLong(kFile)});
        std::free(name);
    }
    CloseDataFile(kFile);
    return scores;
}

// The image block layout: width, height and bits per pixel, then the pixels row by row.
void MakePicture() {
    const std::int32_t size = 128;
    CreateBlock(kBlock, 12 + size * size * 4);
    PokeBlockDword(kBlock, 0, size);
    PokeBlockDword(kBlock, 4, size);
    PokeBlockDword(kBlock, 8, 32);
    for (std::int32_t y = 0; y < size; ++y) {
        for (std::int32_t x = 0; x < size; ++x) {
            std::uint32_t red = static_cast<std::uint32_t>(x * 2), green = static_cast<std::uint32_t>(y * 2);
            std::uint32_t blue = static_cast<std::uint32_t>(((x / 16 + y / 16) % 2) * 200);
            PokeBlockDword(kBlock, 12 + (y * size + x) * 4, 0xFF000000u | red << 16 | green << 8 | blue);
        }
    }
    BlockToImage(kPicture, kBlock);
    FreeBlock(kBlock);
}

std::vector<std::string> FolderFiles() {
    std::vector<std::string> names;
    BeginFolderScan();
    for (std::int32_t kind = GetEntryKind(); kind != -1 && names.size() < 12; kind = GetEntryKind()) {
        char* name = GetEntryName();
        if (kind == 0 && name) names.emplace_back(name);
        std::free(name);
        NextFolderEntry();
    }
    return names;
}

}  // namespace

void GameMain() {
    SetAppWindowTitle("Quillon files and memory blocks");
    SetFrameRateLimit(60);
    SeedRandom(11);
    SaveScores({{"Ada", 1200}, {"Brook", 950}, {"Cy", 700}});
    std::vector<Score> scores = LoadScores();
    std::vector<std::string> files = FolderFiles();
    MakePicture();
    bool spaceWas = false;
    std::printf("loop started\n");
    std::fflush(stdout);
    while (IsAppRunning()) {
        bool space = IsSpaceHeld();
        if (space && !spaceWas) {
            scores.push_back({"Player " + std::to_string(scores.size() + 1), 100 + RandomInteger(2000)});
            SaveScores(scores);
            scores = LoadScores();  // what the file now holds
            files = FolderFiles();
            std::printf("saved %zu scores\n", scores.size());
            std::fflush(stdout);
        }
        spaceWas = space;
        ClearScreen(MakeColor(28, 26, 22));
        SetInk(MakeColor(255, 220, 150), 0);
        DrawText(20, 16, "scores.dat holds:");
        for (std::size_t i = 0; i < scores.size() && i < 16; ++i) {
            std::string row = scores[i].name + "  " + std::to_string(scores[i].points);
            DrawText(30, 40 + static_cast<std::int32_t>(i) * 18, row.c_str());
        }
        DrawText(260, 16, "files in this folder:");
        for (std::size_t i = 0; i < files.size(); ++i) DrawText(270, 40 + static_cast<std::int32_t>(i) * 18, files[i].c_str());
        DrawText(470, 16, "a block as an image:");
        PasteImage(kPicture, 480, 40);
        PresentFrame();
    }
}
