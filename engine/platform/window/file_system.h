// Files and folders on POSIX: listings in one order, walks on descriptors that never follow a
// link out, copies and moves that never replace, single bytes read and written in place,
// programs started without a shell, and the machine's drives as letters.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillon::platform {

struct FolderEntry {
    std::string name;
    bool folder = false;
    std::uint64_t size = 0;
    std::int64_t writeTime = 0;     // seconds since 1970
    std::int64_t creationTime = 0;  // the birth time where the file system keeps it, else the write time
};

// "<" for listings: names compared without regard to letter case, ties byte-wise.
bool ListingOrder(const std::string& a, const std::string& b);
// The folder's entries read whole: ".", "..", then the rest in listing order. Empty when the
// folder cannot be read.
std::vector<FolderEntry> ListFolderEntries(const std::string& folder);

// Every file below the folder, depth first in listing order. Links to folders are not
// followed; links to files are read as files. The visitor gets the names leading to the file
// from the folder and a descriptor open for reading (-1 when the file could not be opened at
// its turn).
void WalkFiles(const std::string& folder,
               const std::function<void(const std::vector<std::string>& parts, int fd)>& visit);

// Removes the tree below and including the path, never following a link and never leaving its
// file system; refuses "/". False when anything stayed.
bool RemoveTree(const std::string& path);

// Copies source to destination through a temporary in the destination's folder, linked in only
// while the destination is absent: never replaces a file, never leaves half a copy.
bool CopyFileNoReplace(const std::string& source, const std::string& destination);
// Moves a file only while the destination is absent (across file systems: copy, then delete).
bool MoveFileNoReplace(const std::string& source, const std::string& destination);
// One byte at an offset of a file, read or written in place.
std::optional<std::uint8_t> ReadByteAt(const std::string& path, std::int64_t offset);
bool WriteByteAt(const std::string& path, std::int64_t offset, std::uint8_t value);

// Drives: "c:" is "/"; "d:" on are file systems mounted below /media, /run/media and /mnt, in
// path order; "a:" is listed first and never there.
struct Drive {
    char letter = 0;
    std::string root;        // where it is mounted
    bool cdrom = false;      // iso9660 or udf
    bool removable = false;  // has a letter, but is not listed
};
// The drives of a mounts text in the /proc/self/mounts form; removable(source) tells whether
// a mounted device is removable (none is when it is empty).
std::vector<Drive> DrivesFromMounts(const std::string& mounts,
                                    const std::function<bool(const std::string& source)>& removable = {});
std::vector<Drive> MachineDrives();
// Tests: the mounts text MachineDrives reads instead of /proc/self/mounts; empty restores it.
void SetMountsText(const std::string& text);

// Programs. A command line split as the desktop it came from splits it: blanks separate,
// quotes group, \" is a quote, 2n backslashes before a quote give n.
std::vector<std::string> SplitCommandLine(const std::string& text);
// Starts the program directly (never through a shell) in the folder (empty: ours); its process
// id, or 0. High priority asks for nice -10 and carries on when refused.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                   bool highPriority);
// Whether the process has not exited (a zombie has); reaps every exited child of ours first.
bool ProgramRunning(pid_t pid);
void ReapPrograms();
// Asks every top-level window of the process to close (X11 only); false when none was found.
bool CloseProgramWindows(pid_t pid);

// The running program's full path.
std::string ProgramPath();

}  // namespace quillon::platform
