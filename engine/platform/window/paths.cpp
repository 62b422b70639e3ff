/*
 * Turns file names written with backslashes, drive letters or the wrong case into paths that exist
 * on this system. ResolvePath first rewrites slashes and the drive, then returns the path if it
 * exists, and only otherwise walks it part by part, searching each folder for a name that differs
 * in case. An exact match therefore wins over a caseless one.
 */
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "file_system.h"
#include "window.h"

namespace quillon::platform {

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The entry of folder whose name matches name without regard to case, or empty.
std::string FindCaseless(const std::string& folder, const std::string& name) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return {};
    std::string found;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

std::string ResolvePath(const std::string& name) {
    std::string path = name;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    // A drive letter names the drive's root ("c:" is "/").
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        // Lower case is used for the comparison with the drive table. A letter not found there
        // leaves the path as it is, colon included.
        char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
        for (const Drive& drive : MachineDrives()) {
            if (drive.letter != letter) continue;
            std::string rest = path.substr(2);
            while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
            // The root "/" is handled apart to avoid a double slash. With root "/mnt/d", "d:\Maps"
            // becomes "/mnt/d/Maps".
            path = drive.root == "/" ? "/" + rest : drive.root + (rest.empty() ? "" : "/" + rest);
            break;
        }
    }
    if (path.empty() || Exists(path)) return path;

    std::string resolved = path[0] == '/' ? "/" : "";
    std::size_t start = path[0] == '/' ? 1 : 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        std::string candidate = resolved + part;
        if (!Exists(candidate)) {
            std::string match = FindCaseless(resolved, part);
            // One part without a match gives back the whole path with its case unchanged, so a
            // file yet to be created keeps the name it was given.
            if (match.empty()) return path;
            candidate = resolved + match;
        }
        resolved = candidate;
        if (end < path.size()) resolved += '/';
    }
    return resolved;
}

bool FileReadable(const std::string& path) {
    struct stat info {};
    // Folders and devices fail the regular-file test. The path is used as given, so a caller with
    // a foreign-style name must pass it through ResolvePath first.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

}  // namespace quillon::platform
