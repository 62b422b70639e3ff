// The current folder, its listings (printed, as a result list, or one entry at a time) and
// the drives.
#include <limits.h>
#include <unistd.h>

#include <ctime>
#include <vector>

#include "core/core_internal.h"
#include "files_module.h"
#include "platform/window/file_system.h"
#include "platform/window/window.h"
#include "quillon/files.h"

namespace quillon::files {
namespace {

// The one scan: the listing read whole when it began, and where it stands.
struct Scan {
    bool open = false;
    std::vector<platform::FolderEntry> entries;
    // Equal to entries.size() once the scan has run past its last entry, or from the start for an
    // empty listing.
    std::size_t current = 0;
} scan;

// Null for a closed scan and for one past its end; the entry getters turn that into an empty text
// or -1.
const platform::FolderEntry* Current() {
    return scan.open && scan.current < scan.entries.size() ? &scan.entries[scan.current] : nullptr;
}

// The calendar time as text, its first 24 characters ("Thu Jan  1 00:00:00 1970").
std::string TimeText(std::int64_t seconds) {
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    char text[64] = {};
    // localtime_r fails for a year it cannot hold. asctime_r ends its text with a line feed, which
    // the cut at 24 removes.
    if (localtime_r(&time, &parts) == nullptr || asctime_r(&parts, text) == nullptr) return {};
    return std::string(text).substr(0, 24);
}

void Print(const std::string& text) {
    CoreRecord* core = Core();
    if (core && core->print) core->print(text.c_str(), 1);
}

std::string CurrentFolder() {
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? std::string(path) : std::string();
}

}  // namespace

void CloseScan() { scan = Scan{}; }

}  // namespace quillon::files

using namespace quillon::files;
namespace platform = quillon::platform;
namespace core = quillon::core;

void ChangeFolder(const char* path) {
    // chdir changes the folder of the whole process, so it also moves what "." means to the
    // listings below.
    if (path == nullptr || chdir(platform::ResolvePath(path).c_str()) != 0) RaiseRuntimeError(8003);
}

char* GetCurrentFolder() { return NewText(CurrentFolder()); }

void PrintFolderListing() {
    Print(CurrentFolder() + ":");
    for (const platform::FolderEntry& entry : platform::ListFolderEntries(".")) {
        Print(entry.folder ? "<dir>" + entry.name : entry.name);
    }
}

void PrintDriveLetters() {
    for (const platform::Drive& drive : platform::MachineDrives()) Print(std::string(1, drive.letter) + ":");
}

void ListFolder() {
    CoreRecord& record = core::Record();
    record.resultListCount = 0;
    for (const platform::FolderEntry& entry : platform::ListFolderEntries(".")) {
        ResultListEntry* slot = core::ResultListEntryAt(record.resultListCount);
        // The count grows only after the slot holds its text, so when a slot or a text fails the
        // list ends early but with whole entries: a failure on the third leaves 2.
        if (slot == nullptr || !core::SetResultListText(*slot, entry.name.c_str())) break;
        slot->valueA = entry.folder ? 1 : 0;
        ++record.resultListCount;
    }
    record.resultListFlags[0] = record.resultListFlags[1] = record.resultListFlags[2] = 1;
}

void ListDrives() {
    CoreRecord& record = core::Record();
    record.resultListCount = 0;
    std::vector<std::string> roots = {"a:\\"};
    for (const platform::Drive& drive : platform::MachineDrives()) {
        if (!drive.removable) roots.push_back(std::string(1, drive.letter) + ":\\");
    }
    for (const std::string& root : roots) {
        ResultListEntry* slot = core::ResultListEntryAt(record.resultListCount);
        if (slot == nullptr || !core::SetResultListText(*slot, root.c_str())) break;
        ++record.resultListCount;
    }
    record.resultListFlags[0] = 1;
    // ListFolder sets this flag to 1 and fills valueA; here valueA is not written and the flag is
    // 0.
    record.resultListFlags[1] = 0;
    record.resultListFlags[2] = 1;
}

void BeginFolderScan() {
    // The listing is taken now, so later changes to the folder or a ChangeFolder do not reach it.
    // The first entry is current before any NextFolderEntry.
    scan.entries = platform::ListFolderEntries(".");
    scan.current = 0;
    scan.open = true;
}

void NextFolderEntry() {
    if (!scan.open) return;
    // Stops at the size, so further calls raise 8002 again without moving. With two entries the
    // first call reaches index 1 and the second raises 8002.
    if (scan.current < scan.entries.size()) ++scan.current;
    if (scan.current >= scan.entries.size()) RaiseRuntimeError(8002);
}

char* GetEntryName() {
    const platform::FolderEntry* entry = Current();
    return NewText(entry ? entry->name : "");
}

std::int32_t GetEntryKind() {
    const platform::FolderEntry* entry = Current();
    return entry ? (entry->folder ? 1 : 0) : -1;
}

char* GetEntryWriteTime() {
    const platform::FolderEntry* entry = Current();
    return NewText(entry ? TimeText(entry->writeTime) : "");
}

char* GetEntryCreationTime() {
    const platform::FolderEntry* entry = Current();
    return NewText(entry ? TimeText(entry->creationTime) : "");
}
