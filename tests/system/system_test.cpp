// The system module: a game's library called by number (plain and encrypted in the media
// folder), the display memory, the result list read back, the exit texts and the keys.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "core/core_fixture.h"
#include "support/eventually.h"
#include "core/encryptor.h"
#include "display/display_state.h"
#include "platform/input/input.h"
#include "quillon/display.h"
#include "quillon/input.h"
#include "quillon/system.h"

namespace fs = std::filesystem;
using namespace quillon;

namespace {

// Exercises the system module's public commands through the core record that CoreTest supplies,
// with checks on both what a command returns and the code it leaves in the error cell. The library
// tests put a real shared library in place, load it into a number, call it by name and free it
// again. The display, result list and exit tests compare the commands' answers with glxinfo's
// report or with the fields of the record itself. The record, the error cell and the current
// folder are shared by the whole process, so several tests put back what they change before they
// end.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file under the folder with its bytes and write time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> Snapshot(const fs::path& folder) {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // A folder is entered with empty bytes but its own write time. A file made and deleted
        // again inside a subfolder therefore still shows up, because that changes the subfolder's
        // time.
        files[entry.path().string()] = {entry.is_regular_file() ? ReadFile(entry.path()) : "", entry.last_write_time()};
    }
    return files;
}

class SystemTest : public CoreTest {
protected:
    // The record holds a pointer to the error cell, so the code is read and cleared through it and
    // not in the record.
    std::int32_t Error() { return *record().errorHandler; }
    void ClearError() { *record().errorHandler = 0; }
};

// A bare library name is looked for in the program's folder and the system's, never in the
// current folder, where anyone who can write there could plant one.
TEST_F(SystemTest, ABareLibraryNameIsNotTakenFromTheCurrentFolder) {
    // The current folder belongs to the whole process. It is put back before the result is
    // checked, so a failure cannot leave later tests in a deleted folder.
    std::filesystem::path previous = std::filesystem::current_path();
    // The process number in the name keeps two runs at the same time out of each other's folder.
    std::filesystem::path planted = std::filesystem::temp_directory_path() / ("quillon-planted-" + std::to_string(getpid()));
    std::filesystem::create_directories(planted);
    std::filesystem::copy_file(QUILLON_TEST_USER_LIBRARY, planted / "planted-library.so");
    std::filesystem::current_path(planted);
    LoadUserLibrary("planted-library.so", 4);
    std::int32_t loaded = UserLibraryExists(4);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(planted);
    EXPECT_EQ(loaded, 0);
    // Runs only when the load wrongly succeeded; number 4 is also used by the encrypted library
    // test.
    if (loaded) FreeUserLibrary(4);
}

TEST_F(SystemTest, ALibrarysFunctionsAreCalledByNumber) {
    LoadUserLibrary(QUILLON_TEST_USER_LIBRARY, 1);
    // Every later call goes to number 1, so the test stops here if the load failed.
    ASSERT_EQ(UserLibraryExists(1), 1);
    EXPECT_EQ(CallUserFunction(1, "add", 2, 3), 5);
    EXPECT_EQ(CallUserFunction(1, "none"), 42);
    EXPECT_EQ(CallUserFunction(1, "negate", 7), -7);
    // The weights equal the arguments, so the sum is 1 + 4 + 9 + ... + 100 = 385; two swapped
    // arguments would give another sum.
    EXPECT_EQ(CallUserFunction(1, "weighted", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 385);
    // Eleven values, one more than the longest call takes, so that the call with a count of 11 has
    // real memory behind it.
    const std::int32_t values[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(CallUserFunction(1, "weighted", values, 10), 385);
    // Starts at the fifth value: 5 + 6 = 11.
    EXPECT_EQ(CallUserFunction(1, "add", values + 4, 2), 11);
    EXPECT_EQ(CallUserFunction(1, "weighted", values, 11), 0);  // calls nothing
    EXPECT_EQ(CallUserFunction(1, "weighted", nullptr, 10), 0);
    EXPECT_EQ(CallUserFunction(1, "add", 2, 3), 5);  // the name looked up before answers again
    EXPECT_EQ(UserLibraryHasFunction(1, "add"), 1);
    EXPECT_EQ(UserLibraryHasFunction(1, "subtract"), 0);
    EXPECT_EQ(UserLibraryHasFunction(1, nullptr), 0);
    // Covers all the calls above: too many arguments, a null array and a null name answer 0
    // without raising an error.
    EXPECT_EQ(Error(), 0);

    struct Case {
        const char* what;
        std::function<void()> command;
        std::int32_t error;
    };
    // The cases rely on number 1 being in use and number 2 being free. Both 0 and 256 are out of
    // range and give 9705, even for the plain question whether a library exists.
    const Case cases[] = {
        {"load into 256", [] { LoadUserLibrary(QUILLON_TEST_USER_LIBRARY, 256); }, 9705},
        {"load into 0", [] { LoadUserLibrary(QUILLON_TEST_USER_LIBRARY, 0); }, 9705},
        {"load into a used number", [] { LoadUserLibrary("libm.so.6", 1); }, 9703},
        {"an absent function", [] { CallUserFunction(1, "subtract", 1, 2); }, 9704},
        {"a free number", [] { CallUserFunction(2, "add", 1, 2); }, 9702},
        {"free a free number", [] { FreeUserLibrary(2); }, 9702},
        {"exists of 256", [] { UserLibraryExists(256); }, 9705},
    };
    for (const Case& c : cases) {
        // Without this a case that raised nothing could pass on the code left by the one before
        // it.
        ClearError();
        c.command();
        EXPECT_EQ(Error(), c.error) << c.what;
    }
    EXPECT_EQ(CallUserFunction(1, "add", 2, 3), 5);  // the first library still answers

    // A missing file leaves the number free and the error cell as it was.
    ClearError();
    LoadUserLibrary("no-such-library.so", 3);
    EXPECT_EQ(UserLibraryExists(3), 0);
    LoadUserLibrary(nullptr, 3);  // a null name is an empty one
    EXPECT_EQ(UserLibraryExists(3), 0);
    EXPECT_EQ(Error(), 0);
    // A bare name the system's loader finds.
    LoadUserLibrary("libm.so.6", 3);
    // Number 3 can be taken here only because the two failed loads above left it free.
    EXPECT_EQ(UserLibraryHasFunction(3, "cos"), 1);
    FreeUserLibrary(1);
    EXPECT_EQ(UserLibraryExists(1), 0);
    // A freed number behaves like one never loaded: the call answers 0 and raises 9702.
    EXPECT_EQ(CallUserFunction(1, "add", 2, 3), 0);
    EXPECT_EQ(Error(), 9702);
}

TEST_F(SystemTest, AnEncryptedLibraryLoadsWithoutAPlainCopyOnDisk) {
    fs::path folder = fs::temp_directory_path() / ("quillon-system-" + std::to_string(getpid()));
    // Clears whatever an earlier run with the same process number left behind.
    fs::remove_all(folder);
    fs::create_directories(folder / "media");
    std::string bytes = ReadFile(QUILLON_TEST_USER_LIBRARY);
    // Encrypts the bytes in place. The key has to equal the fileKey set in the record below, or
    // the library would not decrypt to a loadable file.
    core::CEncryptor(0x5EED).Encrypt(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything reads it.
    std::ofstream(folder / "media" / "game.so", std::ios::binary) << bytes;
    std::snprintf(record().mediaFolder, sizeof record().mediaFolder, "%s", folder.c_str());
    record().fileKey = 0x5EED;
    // Taken once the encrypted file is complete, so any later difference comes from loading or
    // freeing.
    auto before = Snapshot(folder);

    LoadUserLibrary("game.so", 4);
    ASSERT_EQ(UserLibraryExists(4), 1);
    EXPECT_EQ(CallUserFunction(4, "add", 2, 3), 5);
    EXPECT_EQ(Snapshot(folder), before);  // during
    FreeUserLibrary(4);
    EXPECT_EQ(Snapshot(folder), before);  // after
    // The key and folder are cleared so that later loads do not look in the folder deleted here.
    record().fileKey = 0;
    record().mediaFolder[0] = '\0';
    fs::remove_all(folder);
}

TEST_F(SystemTest, DisplayMemoryIsWhatTheRendererReports) {
    FILE* pipe = popen("glxinfo -B 2>/dev/null", "r");
    ASSERT_NE(pipe, nullptr);
    std::string report;
    char line[512];
    while (fgets(line, sizeof line, pipe)) report += line;
    pclose(pipe);
    std::size_t at = report.find("Video memory:");
    ASSERT_NE(at, std::string::npos) << "glxinfo printed no video memory:\n" << report;
    // atoi skips the blanks after the label and stops at the unit, so "Video memory: 4096MB" gives
    // 4096.
    int reported = std::atoi(report.c_str() + at + std::strlen("Video memory:"));
    EXPECT_GT(reported, 0);
    EXPECT_EQ(GetDisplayMemoryMB(), reported);

    // Without a display device: 0.
    auto& display = display::State();
    // The pointer is kept and put back after the check, since the display state is shared.
    auto* device = display.device;
    display.device = nullptr;
    EXPECT_EQ(GetDisplayMemoryMB(), 0);
    display.device = device;
}

TEST_F(SystemTest, TheResultListReadsBackWithItsChecks) {
    // Checks the code and then clears it, so each step starts from an empty cell.
    auto expect = [&](std::int32_t code, const char* what) {
        EXPECT_EQ(Error(), code) << what;
        ClearError();
    };
    ClearResultList();
    EXPECT_EQ(GetResultValueA(1), 0);
    expect(9005, "after ClearResultList");
    EXPECT_EQ(GetResultText(1), nullptr);
    expect(9005, "text after ClearResultList");

    ListDisplayModes();
    std::int32_t count = GetResultCount();
    ASSERT_GT(count, 0);
    char* text = GetResultText(1);
    ASSERT_NE(text, nullptr);
    char expected[64];
    // An entry's text is its values A, B and C joined by x, for instance 1920x1080x32.
    std::snprintf(expected, sizeof expected, "%dx%dx%d", GetResultValueA(1), GetResultValueB(1), GetResultValueC(1));
    EXPECT_STREQ(text, expected);
    // GetResultText hands over a string that the caller must free.
    std::free(text);
    expect(0, "entry 1");
    GetResultValueA(count + 1);
    expect(9002, "count + 1");
    // Entries count from 1, so 0 is out of range (9001), while a number past the count but within
    // the capacity is 9002.
    GetResultValueA(0);
    expect(9001, "entry 0");
    auto capacity = static_cast<std::int32_t>(record().resultListCapacity);
    GetResultValueD(capacity + 1);
    expect(9001, "capacity + 1");
    GetResultValueD(capacity);  // the last element: in range, past the count
    // With 20 entries and a capacity of 100, entry 100 gives 9002; with a full list it is a real
    // entry and gives no error.
    expect(count < capacity ? 9002 : 0, "capacity");
    // Entry count lies at index count - 1 of the record's array.
    record().resultList[count - 1].floatA = 1.25f;
    record().resultList[count - 1].floatB = -3.5f;
    EXPECT_EQ(GetResultFloatA(count), 1.25f);
    EXPECT_EQ(GetResultFloatB(count), -3.5f);
    // A null text reads as empty.
    char* held = record().resultList[0].text;
    record().resultList[0].text = nullptr;
    text = GetResultText(1);
    EXPECT_STREQ(text, "");
    std::free(text);
    record().resultList[0].text = held;

    ListGraphicsCards();
    GetResultValueA(1);
    expect(9004, "graphics cards carry no values");
    GetResultFloatB(1);
    expect(9004, "nor floats");
    text = GetResultText(1);
    char* name = GetAdapterName();
    EXPECT_STREQ(text, name);
    std::free(text);
    std::free(name);
    expect(0, "the adapter's name");
}

TEST_F(SystemTest, ExitTextsAndKeyFlagsGoIntoTheCoreRecord) {
    EXPECT_EQ(GetCoreRecordAddress(), &record());
    SetExitConfirmation("Really quit?", "Crater Hopper");
    EXPECT_STREQ(record().exitMessage, "Really quit?");
    EXPECT_STREQ(record().exitCaption, "Crater Hopper");
    // A null caption leaves the earlier caption in place, while the message is replaced.
    SetExitConfirmation("Leave the crater?", nullptr);  // the old message is freed (LeakSanitizer)
    EXPECT_STREQ(record().exitMessage, "Leave the crater?");
    EXPECT_STREQ(record().exitCaption, "Crater Hopper");
    BlockTaskSwitchKeys();
    EXPECT_EQ(record().systemKeys, 0);
    AllowTaskSwitchKeys();
    EXPECT_EQ(record().systemKeys, 1);
    IgnoreEscapeExit();
    EXPECT_EQ(record().exitOnEscape, 0);
    AllowEscapeExit();
    EXPECT_EQ(record().exitOnEscape, 1);
}

using quillon::testing::Eventually;

// A real Escape key through the X server; it takes the keyboard focus, so it runs alone.
TEST_F(SystemTest, EscapeEndsTheGameOnlyWhenAllowedOnScreen) {
    platform::ShowWindow(record().window);
    platform::SetFocusWindow(record().window);
    // Focus changes pass through the X server and take time, so the test waits for the focus
    // before any key is sent.
    ASSERT_TRUE(Eventually([&] { return platform::GetFocusWindow() == record().window; }));
    ASSERT_EQ(std::system("xdotool mousemove 300 300"), 0);
    IgnoreEscapeExit();
    // Down and up are sent separately so that the key stays held long enough to be seen by
    // polling.
    ASSERT_EQ(std::system("xdotool keydown Escape"), 0);
    EXPECT_TRUE(Eventually([] { return IsEscapeHeld() == 1; }));  // the key did arrive
    ASSERT_EQ(std::system("xdotool keyup Escape"), 0);
    EXPECT_TRUE(Eventually([] { return IsEscapeHeld() == 0; }));
    // Checked only after both the press and the release have arrived, so the game had its chance
    // to end.
    EXPECT_TRUE(IsAppRunning());
    AllowEscapeExit();
    ASSERT_EQ(std::system("xdotool key Escape"), 0);
    EXPECT_TRUE(Eventually([] { return !IsAppRunning(); }));
}

}  // namespace
