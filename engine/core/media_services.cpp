// The media services every module passes file names through: the "media" folder, and
// decrypting before use and encrypting after use.
//
// Decrypted bytes never touch the disk: decryptFile puts them in an anonymous in-memory file
// and points the caller's path at it; encryptFile ends that use, writing back (encrypted,
// through a temporary file and a rename) only when the caller changed the bytes.
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core_internal.h"
#include "encryptor.h"
#include "platform/window/window.h"

namespace quillon::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct PlainCopy {
    int fd;
    std::uint32_t key;
    std::string callerPath;  // the text the caller passed in
    std::string filePath;    // the encrypted file on disk
    Bytes plain;
};

std::map<std::string, PlainCopy> plainCopies;  // by the path handed to the caller
std::set<std::string> leftEncrypted;           // paths decryptFile could not redirect

std::string Slashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

bool InMediaFolder(const std::string& path) {
    std::string folder = Slashes(Record().mediaFolder);
    return strncasecmp(Slashes(path).c_str(), folder.c_str(), folder.size()) == 0;
}

bool CopyInto(char* buffer, std::size_t capacity, const std::string& text) {
    if (text.size() + 1 > capacity) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

std::optional<Bytes> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteAll(int fd, const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces path's contents all at once: a crash leaves either the old file or the new one.
bool ReplaceFile(const std::string& path, const Bytes& bytes) {
    return platform::ReplaceWholeFile(path, bytes.data(), bytes.size());
}

std::optional<Bytes> ReadDescriptor(int fd) {
    if (lseek(fd, 0, SEEK_SET) != 0) return std::nullopt;
    Bytes bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

}  // namespace

void FindMedia(char* name, std::size_t capacity) {
    if (name == nullptr) return;
    // An empty media folder means the working folder.
    std::string folder = Record().mediaFolder;
    std::string candidate = platform::ResolvePath((folder.empty() ? std::string() : folder + "/") + "media/" + name);
    if (platform::FileReadable(candidate)) CopyInto(name, capacity, candidate);
}

void DecryptFile(char* path, std::size_t capacity) {
    std::uint32_t key = Record().fileKey;
    if (path == nullptr || key == 0) return;
    std::string callerPath = path;
    std::string file = platform::ResolvePath(callerPath);
    if (!InMediaFolder(callerPath) || !platform::FileReadable(file)) return;
    auto bytes = ReadAll(file);
    int fd = bytes ? memfd_create("quillon-media", MFD_CLOEXEC) : -1;
    if (fd >= 0) {
        CEncryptor(key).Decrypt(bytes->data(), bytes->size());
        std::string plainPath = "/proc/self/fd/" + std::to_string(fd);
        if (WriteAll(fd, *bytes) && lseek(fd, 0, SEEK_SET) == 0 && CopyInto(path, capacity, plainPath)) {
            plainCopies[plainPath] = PlainCopy{fd, key, callerPath, file, std::move(*bytes)};
            return;
        }
        close(fd);
    }
    // The caller reads the file as it is; the matching encryptFile must not change it.
    leftEncrypted.insert(callerPath);
}

void EncryptFile(char* path, std::size_t capacity) {
    if (path == nullptr) return;
    std::string callerPath = path;
    auto copy = plainCopies.find(callerPath);
    if (copy != plainCopies.end()) {
        PlainCopy& plain = copy->second;
        auto now = ReadDescriptor(plain.fd);
        if (now && *now != plain.plain) {
            CEncryptor(plain.key).Encrypt(now->data(), now->size());
            ReplaceFile(plain.filePath, *now);
        }
        close(plain.fd);
        CopyInto(path, capacity, plain.callerPath);
        plainCopies.erase(copy);
        return;
    }
    if (leftEncrypted.erase(callerPath) > 0) return;

    std::uint32_t key = Record().fileKey;
    std::string file = platform::ResolvePath(callerPath);
    if (key == 0 || !InMediaFolder(callerPath) || !platform::FileReadable(file)) return;
    if (auto bytes = ReadAll(file)) {
        CEncryptor(key).Encrypt(bytes->data(), bytes->size());
        ReplaceFile(file, *bytes);
    }
}

}  // namespace quillon::core
