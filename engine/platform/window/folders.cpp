// Folder listings, walks and removals on descriptors: a name is always opened relative to the
// folder it was listed in, with O_NOFOLLOW where a link must not lead elsewhere.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "file_system.h"
#include "window.h"

namespace quillon::platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names in an open folder (the descriptor is consumed), without "." and "..", in listing
// order.
std::vector<std::string> Names(int folderFd) {
    std::vector<std::string> names;
    DIR* dir = fdopendir(folderFd);
    if (dir == nullptr) {
        close(folderFd);
        return names;
    }
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), ListingOrder);
    return names;
}

FolderEntry Describe(const std::string& name, const struct statx& info) {
    FolderEntry entry;
    entry.name = name;
    entry.folder = S_ISDIR(info.stx_mode);
    entry.size = entry.folder ? 0 : info.stx_size;
    entry.writeTime = info.stx_mtime.tv_sec;
    entry.creationTime = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
    return entry;
}

// The real path of an open descriptor.
std::string RealPathOf(int fd) {
    char path[PATH_MAX];
    ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// root: the walked folder's real path, ending in '/'.
void Walk(int folderFd, std::vector<std::string>& parts, const std::string& root,
          const std::function<void(const std::vector<std::string>&, int)>& visit) {
    int listFd = dup(folderFd);
    if (listFd < 0) return;
    for (const std::string& name : Names(listFd)) {
        struct stat info {};
        if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            int child = openat(folderFd, name.c_str(), kFolderFlags);
            if (child < 0) continue;
            parts.push_back(name);
            Walk(child, parts, root, visit);
            parts.pop_back();
            close(child);
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            // A link is read as the file it names; a link to a folder is not followed.
            struct stat target {};
            if (fstatat(folderFd, name.c_str(), &target, 0) != 0 || !S_ISREG(target.st_mode)) continue;
        } else if (!S_ISREG(info.st_mode)) {
            continue;
        }
        int fd = openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        // A link to a file outside the walked folder is left out: its bytes are not the folder's.
        if (S_ISLNK(info.st_mode) && fd >= 0 && RealPathOf(fd).rfind(root, 0) != 0) {
            close(fd);
            continue;
        }
        parts.push_back(name);
        visit(parts, fd);
        parts.pop_back();
        if (fd >= 0) close(fd);
    }
}

// Empties an open folder that lies on the device; false when anything stayed.
bool Empty(int folderFd, dev_t device) {
    int listFd = dup(folderFd);
    if (listFd < 0) return false;
    bool all = true;
    for (const std::string& name : Names(listFd)) {
        struct stat info {};
        if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            all = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (info.st_dev != device) {  // another file system mounted here: left alone
                all = false;
                continue;
            }
            int child = openat(folderFd, name.c_str(), kFolderFlags);
            bool emptied = child >= 0 && Empty(child, device);
            if (child >= 0) close(child);
            all = emptied && unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0 && all;
        } else {
            all = unlinkat(folderFd, name.c_str(), 0) == 0 && all;
        }
    }
    return all;
}

}  // namespace

bool ListingOrder(const std::string& a, const std::string& b) {
    int caseless = strcasecmp(a.c_str(), b.c_str());
    return caseless != 0 ? caseless < 0 : a < b;
}

std::vector<FolderEntry> ListFolderEntries(const std::string& folder) {
    std::vector<FolderEntry> entries;
    int fd = open(ResolvePath(folder.empty() ? "." : folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return entries;
    struct statx info {};
    for (const char* dot : {".", ".."}) {
        if (statx(fd, dot, 0, STATX_BASIC_STATS | STATX_BTIME, &info) == 0) entries.push_back(Describe(dot, info));
    }
    int listFd = dup(fd);
    if (listFd >= 0) {
        for (const std::string& name : Names(listFd)) {
            if (statx(fd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) == 0) {
                // A link is described by what it names, where it names something.
                struct statx target {};
                bool link = S_ISLNK(info.stx_mode) && statx(fd, name.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &target) == 0;
                entries.push_back(Describe(name, link ? target : info));
            }
        }
    }
    close(fd);
    return entries;
}

void WalkFiles(const std::string& folder, const std::function<void(const std::vector<std::string>&, int)>& visit) {
    int fd = open(ResolvePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    std::string root = RealPathOf(fd);
    if (root.empty() || root.back() != '/') root += '/';
    std::vector<std::string> parts;
    Walk(fd, parts, root, visit);
    close(fd);
}

bool RemoveTree(const std::string& path) {
    std::string resolved = ResolvePath(path);
    while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
    char real[PATH_MAX];
    if (resolved.empty() || resolved == "/" || (realpath(resolved.c_str(), real) && std::strcmp(real, "/") == 0)) {
        return false;
    }
    // Nor a drive's root: a whole mounted disc or stick is never one command away.
    for (const Drive& drive : MachineDrives()) {
        if (realpath(resolved.c_str(), real) && drive.root == real) return false;
    }
    struct stat info {};
    if (lstat(resolved.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) return unlink(resolved.c_str()) == 0;  // a link goes, not what it names
    int fd = open(resolved.c_str(), kFolderFlags);
    if (fd < 0) return false;
    bool emptied = Empty(fd, info.st_dev);
    close(fd);
    return emptied && rmdir(resolved.c_str()) == 0;
}

}  // namespace quillon::platform
