// Folders: listings in their order as a result list, printed, and one entry at a time; drives
// from a mounts text; and the operations by name that must never replace or follow.
#include <sys/stat.h>
#include <utime.h>

#include "core/core_internal.h"
#include "files_fixture.h"
#include "platform/window/file_system.h"
#include "quillon/files.h"
#include "quillon/system.h"

namespace {

namespace fs = std::filesystem;

// Checks folder listings, drives and file operations by comparing what the engine reports with
// what lies on disk. Each test builds its files in the fixture's folder, calls the engine by
// relative name, then reads results, errors or files back. Listing results stay in the engine
// until the next listing, so each is read before another is made. This vector is shared state
// because the print service is a plain function pointer, and a lambda that captured a local could
// not become one.
std::vector<std::string> printed;

class FolderTest : public FilesTest {};

TEST_F(FolderTest, ListingsComeInOneOrder) {
    Write("b", "bb");
    Write("A", "a");
    fs::create_directories("sub");
    ListFolder();
    ASSERT_EQ(GetResultCount(), 5);
    // "b" was written before "A", so this order cannot come from the order of creation.
    const char* names[] = {".", "..", "A", "b", "sub"};
    // 1 marks a folder and 0 a file.
    const std::int32_t values[] = {1, 1, 0, 0, 1};
    for (int i = 0; i < 5; ++i) {
        // Results count from 1, the array from 0.
        EXPECT_EQ(Take(GetResultText(i + 1)), names[i]);
        EXPECT_EQ(GetResultValueA(i + 1), values[i]);
    }
    EXPECT_EQ(record().resultListFlags[0] + record().resultListFlags[1] + record().resultListFlags[2], 3);

    printed.clear();
    auto* service = record().print;
    record().print = [](const char* text, int) { printed.emplace_back(text); };
    PrintFolderListing();
    // Put back before the checks, so later output no longer lands in the vector.
    record().print = service;
    const std::vector<std::string> expected = {folder.string() + ":", "<dir>.", "<dir>..", "A", "b", "<dir>sub"};
    EXPECT_EQ(printed, expected);

    BeginFolderScan();
    std::vector<std::string> scanned;
    // The step also runs after the fifth name, so the loop ends one past "sub" and raises the
    // error checked below.
    for (int i = 0; i < 5; ++i, NextFolderEntry()) scanned.push_back(Take(GetEntryName()));
    EXPECT_EQ(scanned, std::vector<std::string>(std::begin(names), std::end(names)));
    EXPECT_EQ(Error(), 8002);  // past the last entry
    EXPECT_EQ(GetEntryKind(), -1);
}

TEST_F(FolderTest, AnEntrysTimesReadAsCalendarText) {
    Write("old", "x");
    utimbuf times{0, 0};
    ASSERT_EQ(utime("old", &times), 0);
    const char* zone = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv returned.
    std::string previous = zone ? zone : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the new zone, so time 0 reads as midnight and not as a local
    // hour.
    tzset();
    BeginFolderScan();
    NextFolderEntry();
    NextFolderEntry();  // past "." and ".."
    EXPECT_EQ(Take(GetEntryName()), "old");
    EXPECT_EQ(GetEntryKind(), 0);
    EXPECT_EQ(Take(GetEntryWriteTime()), "Thu Jan  1 00:00:00 1970");
    // utime cannot set a creation time, so only the length is checked: "Thu Jan  1 00:00:00 1970"
    // has 24 characters.
    EXPECT_EQ(Take(GetEntryCreationTime()).size(), 24u);
    if (zone) setenv("TZ", previous.c_str(), 1); else unsetenv("TZ");
    tzset();
}

TEST_F(FolderTest, DrivesComeFromTheMounts) {
    quillon::platform::SetMountsText(
        "/dev/sda1 / ext4 rw 0 0\n/dev/sr0 /media/cdrom0 iso9660 ro 0 0\nproc /proc proc rw 0 0\n");
    ListDrives();
    quillon::platform::SetMountsText("");
    // The proc mount gives no drive.
    ASSERT_EQ(GetResultCount(), 3);
    EXPECT_EQ(Take(GetResultText(1)), "a:\\");
    EXPECT_EQ(Take(GetResultText(2)), "c:\\");
    EXPECT_EQ(Take(GetResultText(3)), "d:\\");
    ClearError();
    GetResultValueA(1);
    EXPECT_EQ(Error(), 9004);  // drives carry no values
    // Drives follow their mount paths, not the text: /media/a comes last here but lands before
    // /mnt/b. The text writes a space as octal \040, and the callback alone makes "v" removable.
    auto drives = quillon::platform::DrivesFromMounts(
        "u /mnt/b\\040c vfat rw 0 0\nv /run/media/me/stick vfat rw 0 0\nw /media/a udf ro 0 0\n",
        [](const std::string& source) { return source == "v"; });
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(drives[1].root, "/media/a");
    EXPECT_TRUE(drives[1].cdrom);
    EXPECT_EQ(drives[2].root, "/mnt/b c");
    EXPECT_EQ(drives[3].letter, 'f');
    EXPECT_TRUE(drives[3].removable);
}

TEST_F(FolderTest, FileOperationsNeverReplaceOrFollow) {
    Write("source.txt", "source");
    Write("taken.txt", "taken");
    DuplicateFile("source.txt", "taken.txt");
    EXPECT_EQ(Read("taken.txt"), "taken");
    DuplicateFile("source.txt", "copy.txt");
    EXPECT_EQ(Read("copy.txt"), "source");
    ChangeFileName("copy.txt", "taken.txt");
    EXPECT_EQ(Read("copy.txt"), "source");
    RelocateFile("copy.txt", "Moved.TXT");
    EXPECT_FALSE(fs::exists("copy.txt"));
    EXPECT_EQ(Read("Moved.TXT"), "source");
    PatchFileByte("moved.txt", 0, 'S');  // any letter case
    // "source" has 6 bytes at offsets 0 to 5, so 6 is the first offset outside it.
    PatchFileByte("Moved.TXT", 6, 'X');  // past the end: nothing
    EXPECT_EQ(Read("Moved.TXT"), "Source");
    // An existing file is emptied here, not left alone.
    CreateEmptyFile("Moved.TXT");
    EXPECT_EQ(GetFileLength("Moved.TXT"), 0);
    RemoveFile("Moved.TXT");
    EXPECT_EQ(PathExists("Moved.TXT"), 0);

    // A tree removed takes links with it, not what they name.
    Write(folder / "outside" / "precious.txt", "precious");
    Write(folder / "tree" / "a" / "b" / "file.txt", "x");
    fs::create_symlink(folder / "outside", folder / "tree" / "a" / "link");
    // The backslash separates folders, so this makes "made" inside "tree".
    CreateFolder("tree\\made");
    EXPECT_TRUE(fs::is_directory(folder / "tree" / "made"));
    RemoveFolderTree("tree");
    EXPECT_FALSE(fs::exists(folder / "tree"));
    EXPECT_EQ(Read(folder / "outside" / "precious.txt"), "precious");
    EXPECT_FALSE(quillon::platform::RemoveTree("/"));

    ChangeFolder("outside");
    EXPECT_EQ(Take(GetCurrentFolder()), (folder / "outside").string());
    ChangeFolder("no-such-folder");
    EXPECT_EQ(Error(), 8003);
    EXPECT_EQ(Take(GetWindowsFolder()), "/usr/share");
    EXPECT_EQ(Take(GetProgramPath()), fs::read_symlink("/proc/self/exe").string());
}

}  // namespace
