// Packing and unpacking again gives back the folder: the bytes make a tree of files, folders
// and links under any names the disk takes; packed and unpacked elsewhere, it comes back with
// exactly the files that can come back under their own names (no name holding '\', none
// reading as a drive, paths within the packed limit, links only to files inside), each with
// its bytes, and the packing reports whatever it left out. Files packed one by one come back
// one by one.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/packed_folder.h"
#include "files_fuzz_support.h"
#include "quillon/files.h"

namespace {

using namespace fuzz_support;
namespace fs = std::filesystem;

constexpr std::size_t kMostEntries = 24;
constexpr int kMostDepth = 6;

struct Reader {
    const std::uint8_t* data;
    std::size_t size, at = 0;
    bool More() const { return at < size; }
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::string Bytes(std::size_t count) {
        count = std::min(count, size - at);
        std::string bytes(reinterpret_cast<const char*>(data + at), count);
        at += count;
        return bytes;
    }
};

bool Creatable(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.size() <= 255 && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Whether a file at these parts comes back under its own name.
bool ComesBack(const std::vector<std::string>& parts) {
    std::size_t length = 0;
    for (const std::string& part : parts) {
        if (part.find('\\') != std::string::npos) return false;
        length += part.size() + 1;
    }
    return length <= static_cast<std::size_t>(quillon::files::kLongestPackedPath) && !(parts[0].size() >= 2 && parts[0][1] == ':');
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts) path += (path.empty() ? "" : "/") + part;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string sandbox = EmptySandbox();
    std::string source = sandbox + "/source";
    fs::create_directories(source);
    WriteWhole(sandbox + "/outside", "not the folder's");
    // Each entry: a kind byte, a name, and a file's bytes. Kinds: 0 a file, 1 a folder entered,
    // 2 back out of the current folder, 3 a link to the last file made or to the outside file.
    std::map<std::string, std::string> expected;
    std::vector<std::string> at;  // the current folder's parts
    std::vector<std::string> made;  // files made, by their path from the source
    bool leftOut = false;
    Reader in{data, size};
    for (std::size_t entry = 0; entry < kMostEntries && in.More(); ++entry) {
        std::uint8_t kind = in.Byte() & 3;
        if (kind == 2) {
            if (!at.empty()) at.pop_back();
            continue;
        }
        std::string name = in.Bytes(in.Byte() % 64);
        if (!Creatable(name)) continue;
        std::vector<std::string> parts = at;
        parts.push_back(name);
        std::string path = source + "/" + Joined(parts);
        if (fs::exists(fs::symlink_status(path))) continue;
        if (kind == 1) {
            if (static_cast<int>(at.size()) >= kMostDepth || !fs::create_directory(path)) continue;
            at = parts;
            continue;
        }
        std::string bytes;
        if (kind == 0) {
            bytes = in.Bytes(in.Byte());
            WriteWhole(path, bytes);
            made.push_back(Joined(parts));
        } else {
            bool inside = !made.empty() && (in.Byte() & 1);
            std::string target = inside ? source + "/" + made.back() : sandbox + "/outside";
            if (symlink(target.c_str(), path.c_str()) != 0) continue;
            if (!inside) continue;  // left out without a word: its bytes are not the folder's
            bytes = ReadWhole(target);
        }
        if (ComesBack(parts)) {
            expected[Joined(parts)] = bytes;
        } else {
            leftOut = true;
        }
    }

    std::string packed = sandbox + "/folder.pack", copy = sandbox + "/copy";
    ClearError();
    OpenDataFileWrite(1, packed.c_str());
    PackFolder(1, source.c_str());
    CloseDataFile(1);
    if ((LastError() == 8212) != leftOut) __builtin_trap();
    OpenDataFileRead(1, packed.c_str());
    UnpackFolder(1, copy.c_str());
    CloseDataFile(1);
    bool oddity = false;
    if (Files(copy, &oddity) != expected || oddity) __builtin_trap();

    // One by one, in and out under new names.
    std::string files = sandbox + "/files.pack", alone = sandbox + "/alone";
    fs::create_directories(alone);
    OpenDataFileWrite(2, files.c_str());
    for (const std::string& file : made) PackFile(2, (source + "/" + file).c_str());
    CloseDataFile(2);
    OpenDataFileRead(2, files.c_str());
    for (std::size_t i = 0; i < made.size(); ++i) UnpackFile(2, (alone + "/" + std::to_string(i)).c_str());
    CloseDataFile(2);
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (ReadWhole(alone + "/" + std::to_string(i)) != ReadWhole(source + "/" + made[i])) __builtin_trap();
    }
    return 0;
}
