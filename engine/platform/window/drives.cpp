// Drive letters over the mounted file systems, and the program's own path.
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "file_system.h"

namespace quillon::platform {
namespace {

std::string mountsOverride;

// Mount table fields escape blanks and backslashes as octal (\040).
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash starts an escape only when three octal digits follow; otherwise it is copied
        // as it stands. For \040 the sum is 0 * 64 + 4 * 8 + 0 = 32, a blank.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + static_cast<std::ptrdiff_t>(i) + 1, field.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The slash test compares whole folder names: /media/disc is below /media, but /mediafiles and
// /media itself are not.
bool Below(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Whether the block device behind a mount source (/dev/sdb1) is removable, from sysfs.
bool RemovableDevice(const std::string& source) {
    if (source.rfind("/dev/", 0) != 0) return false;
    std::string name = source.substr(5);
    char real[PATH_MAX];
    std::string link = "/sys/class/block/" + name;
    if (realpath(link.c_str(), real) == nullptr) return false;
    // A partition's "removable" flag lives on its parent disk.
    for (std::string folder = real; folder.size() > 1; folder = folder.substr(0, folder.rfind('/'))) {
        // Climbs from the device's own folder towards the root, for example from .../sdb/sdb1 to
        // .../sdb. The first flag that reads as a number decides.
        std::ifstream flag(folder + "/removable");
        int value = 0;
        if (flag >> value) return value == 1;
    }
    return false;
}

}  // namespace

std::vector<Drive> DrivesFromMounts(const std::string& mounts, const std::function<bool(const std::string&)>& removable) {
    std::vector<Drive> drives;
    Drive system;
    system.letter = 'c';
    system.root = "/";
    drives.push_back(system);
    std::vector<Drive> mounted;
    std::istringstream lines(mounts);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string source, target, type;
        if (!(fields >> source >> target >> type)) continue;
        // Decoded only after the line is split, since a blank inside the name would otherwise end
        // the field early.
        target = Unescape(target);
        if (!Below(target, "/media") && !Below(target, "/run/media") && !Below(target, "/mnt")) continue;
        Drive drive;
        drive.root = target;
        drive.cdrom = type == "iso9660" || type == "udf";
        // A disc is not marked removable whatever its device says, and an empty function is tested
        // before it could be called.
        drive.removable = !drive.cdrom && removable && removable(Unescape(source));
        mounted.push_back(drive);
    }
    // Letters follow path order, not mount order: /media/x gets d and /mnt/a gets e. A new mount
    // can therefore shift the letters of those sorted after it.
    std::sort(mounted.begin(), mounted.end(), [](const Drive& a, const Drive& b) { return a.root < b.root; });
    char letter = 'd';
    for (Drive& drive : mounted) {
        // The letters d to z cover 23 mounts; those further on in path order are left out.
        if (letter > 'z') break;
        drive.letter = letter++;
        drives.push_back(drive);
    }
    return drives;
}

std::vector<Drive> MachineDrives() {
    // No removable test is passed here, so drives from the override text are all marked as not
    // removable.
    if (!mountsOverride.empty()) return DrivesFromMounts(mountsOverride);
    std::ifstream file("/proc/self/mounts");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return DrivesFromMounts(text, RemovableDevice);
}

void SetMountsText(const std::string& text) { mountsOverride = text; }

std::string ProgramPath() {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length. A
    // failure returns -1 and gives an empty path.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace quillon::platform
