/*
 * Replaces engine calls with simple stubs and gives a fuzz target a folder to write in and read
 * back. A raised error is stored, not thrown, so a target clears it, runs its calls and then looks
 * at it. The tree comes back as a map, so one comparison covers both names and bytes.
 */
#include "files_fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/window/file_system.h"
#include "quillon/core.h"

namespace {
// Holds the latest code only: a second error overwrites the first.
std::int32_t lastError = 0;
}

void RaiseRuntimeError(std::int32_t code) { lastError = code; }
namespace quillon::platform {
std::string ResolvePath(const std::string& name) { return name; }
bool FileReadable(const std::string& name) { return access(name.c_str(), R_OK) == 0; }
void ReapPrograms() {}
std::vector<Drive> MachineDrives() { return {}; }
}  // namespace quillon::platform
namespace quillon::files {
void CloseScan() {}
void ReleaseSharedSlots() {}
}  // namespace quillon::files

namespace fuzz_support {

namespace fs = std::filesystem;

std::int32_t LastError() { return lastError; }
void ClearError() { lastError = 0; }

std::string EmptySandbox() {
    // Runs once per process; the process id in the name keeps targets running side by side out of
    // each other's files.
    static const std::string folder = [] {
        std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
        std::string made = base + "/quillon-fuzz-" + std::to_string(getpid());
        fs::create_directories(made);
        return made;
    }();
    std::error_code error;
    // Deletes the entries and keeps the folder itself, so the path stays good. A link is removed
    // without touching its target.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) fs::remove_all(entry.path(), error);
    return folder;
}

std::map<std::string, std::string> Files(const std::string& folder, bool* oddity) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto i = fs::recursive_directory_iterator(folder, error); !error && i != fs::recursive_directory_iterator(); i.increment(error)) {
        // Looks at the link, not its target; otherwise a link to a file would pass as a regular
        // file.
        fs::file_status status = i->symlink_status();
        if (fs::is_directory(status)) continue;
        std::string relative = fs::relative(i->path(), folder).string();
        if (!fs::is_regular_file(status)) {
            *oddity = true;
            continue;
        }
        files[relative] = ReadWhole(i->path().string());
    }
    return files;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that can't be opened gives an empty string, the same as an empty file.
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteWhole(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a caller reopens the path.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fuzz_support
