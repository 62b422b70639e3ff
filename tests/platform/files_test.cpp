// Ini files, paths, shared memory, dynamic libraries and clocks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/window/window.h"

namespace fs = std::filesystem;
using namespace quillon::platform;

namespace {

// Gives each test an empty folder of its own. The process id in its name keeps test programs
// running side by side apart, and the removal in SetUp clears what an interrupted run with the
// same id may have left.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("quillon-platform-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(TempFolder, IniValuesAreFoundWithoutRegardToCase) {
    fs::path ini = folder / "game.ini";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // first read. It mixes both line endings, a padded section name, a line with no equals sign,
    // and a decoy key under [Other] that a reader ignoring sections would return.
    std::ofstream(ini) << "; settings\n[Other]\nMain Window=9\n\n[ External ]\r\n"
                          "main window = 1234\r\nChild Window=\"child\"\nbroken line\nNumber=12abc\n";
    EXPECT_EQ(ReadIniString(ini, "external", "MAIN WINDOW"), "1234");
    EXPECT_EQ(ReadIniString(ini, "External", "Child Window"), "child");
    EXPECT_EQ(ReadIniInt(ini, "External", "Main Window", -1), 1234);
    // Digits are read up to the first other character, so "12abc" gives 12. A value that is
    // present but has no leading digits gives 0; the fallback is kept for a missing file, section
    // or key.
    EXPECT_EQ(ReadIniInt(ini, "External", "Number", -1), 12);
    EXPECT_EQ(ReadIniInt(ini, "External", "Child Window", -1), 0);
    EXPECT_EQ(ReadIniString(ini, "Missing", "Main Window"), std::nullopt);
    EXPECT_EQ(ReadIniInt(ini, "Missing", "Main Window", -1), -1);
    EXPECT_EQ(ReadIniInt(folder / "none.ini", "External", "Main Window", 7), 7);
}

TEST_F(TempFolder, PathsAcceptBackslashesAndAnyCase) {
    fs::create_directories(folder / "Media" / "Sounds");
    std::ofstream(folder / "Media" / "Sounds" / "Boom.WAV") << "x";
    std::string windowsStyle = folder.string() + "\\media\\SOUNDS\\boom.wav";
    // The result carries the spelling found on disk, not the one asked for, because the file is
    // then opened on a file system that may tell case apart.
    EXPECT_EQ(ResolvePath(windowsStyle), (folder / "Media" / "Sounds" / "Boom.WAV").string());
    EXPECT_TRUE(FileReadable(ResolvePath(windowsStyle)));
    // When the last part has no match, only the separators change. The folder stays "media" as
    // written, although "Media" exists.
    EXPECT_EQ(ResolvePath(folder.string() + "\\media\\nothing.wav"), folder.string() + "/media/nothing.wav");
    EXPECT_FALSE(FileReadable(folder));  // a folder is not a readable file
}

TEST(SharedMemory, TwoOpeningsOfOneNameShareBytes) {
    std::string name = "quillon-test-" + std::to_string(getpid());
    auto a = CreateSharedMemory(name, 64);
    ASSERT_TRUE(a);
    auto b = OpenSharedMemory(name, 64);
    ASSERT_TRUE(b);
    // Seven bytes are the six letters and the terminating zero, which EXPECT_STREQ needs to find
    // in the read buffer.
    ASSERT_TRUE(WriteSharedMemory(*a, 0, "shared", 7));
    char read[7] = {};
    ReadSharedMemory(*b, 0, read, 7);
    EXPECT_STREQ(read, "shared");
    CloseSharedMemory(*b, false);
    // The second opening is closed with false and the first with true; after that the name can no
    // longer be opened.
    CloseSharedMemory(*a, true);
    EXPECT_FALSE(OpenSharedMemory(name, 64));
    EXPECT_FALSE(CreateSharedMemory(name, 0));
}

TEST(DynamicLibraries, ExportsAreFoundByName) {
    void* library = LoadDynamicLibrary("libm.so.6");
    ASSERT_NE(library, nullptr);
    // The cast must match the real signature of cos, a double taking a double, because the lookup
    // returns an untyped address.
    auto cosine = reinterpret_cast<double (*)(double)>(FindLibraryExport(library, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(FindLibraryExport(library, "no_such_export"), nullptr);
    FreeDynamicLibrary(library);
    EXPECT_EQ(LoadDynamicLibrary("/no/such/library.so"), nullptr);
}

TEST(Clocks, CountForward) {
    std::uint32_t ms = MillisecondClock();
    std::uint64_t ticks = HighResolutionCounter();
    SleepMilliseconds(5);
    // Unsigned subtraction gives the right span even if the 32-bit clock wraps in between: from
    // 0xFFFFFFFE to 3 is 5.
    EXPECT_GE(MillisecondClock() - ms, 5u);
    // The frequency is in ticks per second, so 5 ms is 5 * frequency / 1000. At 10,000,000 ticks
    // per second that is 50,000. Multiplying first keeps the division from dropping ticks.
    EXPECT_GE(HighResolutionCounter() - ticks, 5 * HighResolutionFrequency() / 1000);
}

}  // namespace
